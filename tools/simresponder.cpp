/*
 * Plays the module's part of the request exchange. feed() pushes incoming bytes through the stream
 * reader and passes each complete frame to handle(), which picks silence, a SET status or a GET
 * answer. The caller owns the configuration: SET packets change it and GET answers are encoded
 * from it, so a GET that follows a SET in the same input sees the new values.
 */
#include "tools/simresponder.h"

#include "link/commands.h"
#include "link/configmap.h"
#include "link/frameencode.h"
#include "tools/simconfig.h"

namespace sim {
namespace {

// Pads to two digits, so 10 becomes 0x0A; the prefix is joined after upper-casing and keeps its
// small x.
QString hex2(quint8 v) { return QStringLiteral("0x") + QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper(); }

} // namespace

Responder::Responder(const ResponderSettings &settings) : m_settings(settings) {}

void Responder::feed(const QByteArray &bytes, QVariantMap &config, QVector<QByteArray> &answers, QStringList *log)
{
    m_reader.append(bytes);
    uwb::StreamItem item;
    // One call may complete several requests or none; items that are not frames are dropped
    // without being counted.
    while (m_reader.next(item)) {
        if (item.kind == uwb::StreamItem::Frame)
            handle(item, config, answers, log);
    }
}

void Responder::handle(const uwb::StreamItem &item, QVariantMap &config, QVector<QByteArray> &answers,
                       QStringList *log)
{
    // Counted before any decision, so silent and ignored requests are included.
    ++m_requests;
    const quint8 command = item.command;
    const QString head = QStringLiteral("request cmd=%1 len=%2 crc=%3")
                             .arg(hex2(command))
                             .arg(item.bytes.size())
                             .arg(item.crcOk ? QStringLiteral("OK") : QStringLiteral("BAD"));
    // The outcome is added to the shared head, giving one log line per request; a null `log` turns
    // this off.
    auto note = [log, &head](const QString &what) {
        if (log)
            log->append(head + QStringLiteral(" -> ") + what);
    };

    // Tested first, so a command that is both silent and refused gets no answer.
    if (m_settings.silent.contains(command)) {
        note(QStringLiteral("silent"));
        return;
    }

    // SET is handled ahead of the CRC check below, so a damaged SET packet is still answered, with
    // the refusal status or the one applySetPacket() returns.
    if (isSetCommand(command)) {
        quint8 status = kStatusOk;
        if (m_settings.refuse.contains(command))
            status = m_settings.refuse.value(command);
        else
            status = applySetPacket(config, item.bytes);
        answers.append(uwb::encodeSetResponse(command, status));
        note(QStringLiteral("SET_RSP status=%1%2").arg(status).arg(status == kStatusOk ? QStringLiteral(" applied")
                                                                                       : QString()));
        return;
    }

    // A GET request that arrives damaged is not understood by the module: no answer.
    if (!item.crcOk) {
        note(QStringLiteral("ignored (bad CRC)"));
        return;
    }
    switch (command) {
    case uwb::cmd::GetConfig: {
        const QByteArray basic = uwb::encodeBasicResponse(config);
        const QByteArray ext = uwb::encodeExtResponse(config);
        answers.append(m_settings.basicFirst ? basic : ext);
        answers.append(m_settings.basicFirst ? ext : basic);
        note(m_settings.basicFirst ? QStringLiteral("GET_BASIC_RSP, GET_EXT_RSP")
                                   : QStringLiteral("GET_EXT_RSP, GET_BASIC_RSP"));
        break;
    }
    case uwb::cmd::GetEui:
        answers.append(uwb::encodeEuiResponse(config));
        note(QStringLiteral("GET_EUI_RSP"));
        break;
    case uwb::cmd::GetEleLut:
        answers.append(uwb::encodeEleLutResponse(config));
        note(QStringLiteral("GET_ELE_LUT_RSP"));
        break;
    default:
        note(QStringLiteral("ignored (unknown command)"));
        break;
    }
}

} // namespace sim
