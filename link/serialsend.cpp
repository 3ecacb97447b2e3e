// Sending side of the configuration protocol: the three GET requests and the SET packets,
// always built over the configuration last read from the module.

#include "link/serialconfigpagecontroller.h"

#include "link/bytes.h"
#include "link/configkeys.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/radiocodes.h"
#include "link/setpackets.h"

#include <QThread>

namespace {
// Bounds the one waitForBytesWritten of a GET request, and that wait blocks the calling thread;
// asking for EUI and elevation LUT together can therefore block for up to 400 ms.
constexpr int kGetRequestTimeoutMs = 200;
// Applies to each wait inside sendPacket, which may wait twice, so a single packet can hold the
// caller for up to 600 ms.
constexpr int kSetPacketTimeoutMs = 300;
constexpr int kFullApplyPauseMs = 300;

// Pads to two digits in lower case, so 4 gives "04"; callers that want capitals upper-case the
// finished line.
QString hex2(quint32 v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

QString joinedKeys(const QVariantMap &map)
{
    // QVariantMap keys come sorted, case-sensitively.
    return map.keys().join(QLatin1Char(','));
}

// The length as typed on the page, -1 when it is no number or no length the module knows.
int preambleLengthCodeOf(const QString &text)
{
    // toInt returns 0 for text it can't read, so ok is what keeps such text from being looked up
    // as a length of 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? uwb::preambleLengthCode(value) : -1;
}
} // namespace

// Returns true once the port has taken the whole request and reported a write within the timeout.
// That is no sign of an answer from the module. Exactly one line is logged per call: closedLine,
// the failure or the success.
bool SerialConfigPageController::sendGetRequest(const QByteArray &request, const QString &name,
                                                const QString &closedLine)
{
    if (!m_port.isOpen()) {
        appendLogLine(closedLine);
        return false;
    }
    // beginSend and endSend must stay paired. Failures are collected in a string instead of
    // returning early, so endSend is reached whatever the write did.
    m_session.beginSend();
    QString failure;
    // write returns -1 on an error, which is also below the request size, so an error and a
    // partial write share this branch.
    if (m_port.write(request) < request.size())
        failure = QStringLiteral("[SYS] %1 send failed").arg(name);
    else if (!m_port.waitForBytesWritten(kGetRequestTimeoutMs))
        failure = QStringLiteral("[SYS] %1 write timeout").arg(name);
    m_session.endSend();
    appendLogLine(failure.isEmpty() ? QStringLiteral("[SYS] %1 sent").arg(name) : failure);
    return failure.isEmpty();
}

void SerialConfigPageController::requestUwbConfig()
{
    if (!sendGetRequest(uwb::getConfigRequest(), QStringLiteral("GET_CONFIG"),
                        QStringLiteral("[SYS] Serial not open")))
        return;
    // Reached only after a successful send, so a closed port or a failed write starts no read in
    // the session.
    m_session.startRead();
}

void SerialConfigPageController::requestEuiAndEleLut()
{
    // The results are ignored on purpose of independence: a failed EUI request doesn't stop the
    // LUT request, and a closed port logs both skipped lines.
    sendGetRequest(uwb::getEuiRequest(), QStringLiteral("GET_EUI"),
                   QStringLiteral("[SYS] GET_EUI skipped: serial not open"));
    sendGetRequest(uwb::getEleLutRequest(), QStringLiteral("GET_ELE_LUT"),
                   QStringLiteral("[SYS] GET_ELE_LUT skipped: serial not open"));
}

// Sends one finished packet and blocks until the port has written it or a wait runs out. It logs
// its own failures but emits no signal, so both apply methods turn a false result into
// uwbConfigSetResult themselves.
bool SerialConfigPageController::sendPacket(const uwb::SetPacket &packet, int timeoutMs)
{
    const qint64 size = packet.bytes.size();
    m_session.beginSend();
    QString failure;
    // Kept in a variable because the failure line reports it; -1 there means the write itself
    // failed, not that some bytes were taken.
    const qint64 accepted = m_port.write(packet.bytes);
    if (accepted < size)
        failure = QStringLiteral("[SYS] %1 send failed: sent=%2 expect=%3")
                      .arg(packet.name, QString::number(accepted), QString::number(size));
    else if (!m_port.waitForBytesWritten(timeoutMs))
        failure = QStringLiteral("[SYS] %1 write timeout").arg(packet.name);
    else if (m_port.bytesToWrite() > 0 && !m_port.waitForBytesWritten(timeoutMs))
        failure = QStringLiteral("[SYS] %1 flush timeout").arg(packet.name);
    // Runs before the failure is looked at, so the early return below can't leave the session in
    // its sending state.
    m_session.endSend();
    if (!failure.isEmpty()) {
        appendLogLine(failure);
        return false;
    }
    // The length field is read back out of the packet bytes and logged beside the real size, so
    // the two can be compared in the log.
    appendLogLine(QStringLiteral("[CFG] %1 sent bytes=%2 lenField=%3")
                      .arg(packet.name, QString::number(size),
                           QString::number(uwb::readU16(packet.bytes, uwb::kLengthOffset))));
    // The STS key bytes of SET_STS_KEY_IV are masked in this dump.
    appendLogLine(QStringLiteral("[CFG] %1 hex=%2").arg(packet.name, uwb::setPacketHexForLog(packet)));
    return true;
}

// Sends the single packet that belongs to configCmd. Only failures emit uwbConfigSetResult from
// here; a successful write is just logged.
void SerialConfigPageController::applyUwbConfigPacket(QVariantMap configMap, uchar configCmd)
{
    const QString cmdHex = hex2(configCmd);
    writeLogFile(QStringLiteral("[CFG_APPLY] single apply requested cmd=0x%1 open=%2 overrideKeys=%3")
                     .arg(cmdHex, QString::number(m_port.isOpen() ? 1 : 0), joinedKeys(configMap))
                     .toUpper());
    if (!m_port.isOpen()) {
        writeLogFile(QStringLiteral("[CFG_APPLY] single apply failed cmd=0x%1: serial not open").arg(cmdHex).toUpper());
        emit uwbConfigSetResult(false, configCmd, 0, QStringLiteral("Serial not open"));
        return;
    }
    QVector<uwb::SetPacket> packets;
    QString error;
    // The whole set is built although one packet goes out, because the packet is then picked by
    // its position in that set.
    if (!m_session.buildPackets(configMap, &packets, &error)) {
        // Only the log copy is upper-cased; the signal below carries the error text as it was
        // built.
        writeLogFile(QStringLiteral("[CFG_APPLY] single apply build failed cmd=0x%1: %2").arg(cmdHex, error).toUpper());
        emit uwbConfigSetResult(false, configCmd, 0, error);
        return;
    }
    // The index is a position in build order, so it fits only while buildPackets returns the
    // packets in the order this lookup assumes.
    const int index = uwb::setPacketIndexForCommand(configCmd);
    if (index < 0) {
        emit uwbConfigSetResult(false, configCmd, 0,
                                QStringLiteral("Unsupported config cmd=0x%1").arg(cmdHex).toUpper());
        return;
    }
    // Guards packets.at below, which must not be called with an index past the end.
    if (index >= packets.size()) {
        emit uwbConfigSetResult(false, configCmd, 0, QStringLiteral("Packet build mismatch"));
        return;
    }
    const uwb::SetPacket &packet = packets.at(index);
    if (sendPacket(packet, kSetPacketTimeoutMs))
        appendLogLine(QStringLiteral("[SYS] %1 sent(single)").arg(packet.name));
    else
        emit uwbConfigSetResult(false, configCmd, 0, QStringLiteral("%1 send failed").arg(packet.name));
}

// Sends every packet in build order and stops at the first failure; packets sent before it are not
// taken back. Failures are reported with command 0, where the single apply reports its configCmd.
void SerialConfigPageController::applyUwbEditableConfig(QVariantMap configMap, bool saveToFlash)
{
    Q_UNUSED(saveToFlash) // the packets are the same either way
    writeLogFile(QStringLiteral("[CFG_APPLY] full apply requested open=%1 overrideKeys=%2")
                     .arg(QString::number(m_port.isOpen() ? 1 : 0), joinedKeys(configMap)));
    if (!m_port.isOpen()) {
        writeLogFile(QStringLiteral("[CFG_APPLY] full apply failed: serial not open"));
        emit uwbConfigSetResult(false, 0, 0, QStringLiteral("Serial not open"));
        return;
    }
    QVector<uwb::SetPacket> packets;
    QString error;
    if (!m_session.buildPackets(configMap, &packets, &error)) {
        writeLogFile(QStringLiteral("[CFG_APPLY] full apply build failed: %1").arg(error));
        emit uwbConfigSetResult(false, 0, 0, error);
        return;
    }
    // The pause comes before every packet but the first, so nine packets mean eight pauses, 2400
    // ms in which the calling thread sleeps, plus the write waits.
    for (int i = 0; i < packets.size(); ++i) {
        if (i > 0)
            QThread::msleep(kFullApplyPauseMs); // the module needs the pause between writes
        if (!sendPacket(packets.at(i), kSetPacketTimeoutMs)) {
            emit uwbConfigSetResult(false, 0, 0, QStringLiteral("%1 send failed").arg(packets.at(i).name));
            return;
        }
    }
    appendLogLine(QStringLiteral("[SYS] SET_CONFIG sent (crc16 x%1)").arg(packets.size()));
}

// Turns the page's texts into the three keys that are laid over the module's configuration. All
// three are inserted whatever was typed: a channel that is no number becomes 0 and an unknown
// preamble length -1.
QVariantMap SerialConfigPageController::editableConfigOverride(const QString &channelText, const QString &prfText,
                                                               const QString &dataRateText,
                                                               const QString &preambleText)
{
    Q_UNUSED(prfText) // no SET packet carries the PRF
    QVariantMap override;
    override.insert(uwb::key::nChannel, channelText.trimmed().toInt());
    override.insert(uwb::key::nPreambleLen, preambleLengthCodeOf(preambleText));
    override.insert(uwb::key::dataRate, uwb::dataRateCodeForText(dataRateText));
    return override;
}

// Hands over to the map version, so the port check, logging and pauses are the same for both.
void SerialConfigPageController::applyUwbEditableConfig(QString channelText, QString prfText,
                                                        QString dataRateText, QString preambleText,
                                                        bool saveToFlash)
{
    applyUwbEditableConfig(editableConfigOverride(channelText, prfText, dataRateText, preambleText), saveToFlash);
}
