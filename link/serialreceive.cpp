// Receive pipeline of the serial page: bytes from the port are split into text and
// frames by uwb::StreamReader, every frame is logged and handed to inspection, then
// dispatched by its command.

#include "link/serialconfigpagecontroller.h"

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configmap.h"
#include "link/frameinfo.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/payloads.h"
#include "link/stsmask.h"
#include "link/seriallogfile.h"
#include "link/streamreader.h"

#include <QMetaMethod>
#include <QTimer>

namespace {

// The width of 2 is a minimum: 0x8a gives "8A" and 5 gives "05", while a larger value is printed
// in full, not cut.
QString hex2Upper(quint32 v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString hex4Lower(quint32 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

QLatin1String crcWord(bool ok)
{
    return ok ? QLatin1String("OK") : QLatin1String("BAD");
}

// Fields of the configuration responses shown in log lines, read through the structure tables.
int basicField(const QByteArray &frame, const char *name)
{
    return int(uwb::getField(frame, uwb::cmd::GetBasicRsp, QLatin1String(name)));
}

int extField(const QByteArray &frame, const char *name)
{
    return int(uwb::getField(frame, uwb::cmd::GetExtRsp, QLatin1String(name)));
}

} // namespace

// The port is emptied into the reader even when nothing may be handled yet, so bytes keep their
// arrival order across a send or a running drain.
void SerialConfigPageController::onReadyRead()
{
    m_reader->append(m_port.readAll());
    // Waiting for a write to finish may deliver bytes here. They are handled after the
    // send: by the drain already running, or by one queued when the send ends.
    if (!m_draining && m_sendDepth == 0)
        drainReceiveBuffer();
}

// Sends may nest, so this is a depth and not a flag. Each call needs one matching endSend(); while
// the depth is above zero, onReadyRead() only buffers.
void SerialConfigPageController::beginSend()
{
    ++m_sendDepth;
}

void SerialConfigPageController::endSend()
{
    // Nothing is queued while an outer send is still open, because its own endSend() comes back
    // here. The same goes for a running drain, whose loop takes the new bytes itself, and for an
    // empty buffer.
    if (--m_sendDepth > 0 || m_draining || m_reader->bufferedBytes() == 0)
        return;
    // The drain runs from the event loop, so the code that called endSend() finishes before any
    // frame handler runs. Both conditions are tested again because another send or drain may have
    // begun by then; if a send is open, its endSend() queues a new drain.
    QTimer::singleShot(0, this, [this] {
        if (!m_draining && m_sendDepth == 0)
            drainReceiveBuffer();
    });
}

// Feeds bytes that do not come from the port through the same reader. When called from a slot
// during a drain it only appends, and the running loop reaches the bytes in turn.
void SerialConfigPageController::processReceivedBytes(const QByteArray &bytes)
{
    m_reader->append(bytes);
    if (!m_draining)
        drainReceiveBuffer();
}

// Callers must check m_draining first. The flag keeps a handler that emits signals, or sends and
// so lets bytes arrive, from starting a second loop inside this one, which would handle later
// frames before the current one is finished. Bytes appended meanwhile are picked up by next() in
// the same loop.
void SerialConfigPageController::drainReceiveBuffer()
{
    m_draining = true;
    // The lines of one read go to the log file together.
    m_logFile->beginBatch();
    uwb::StreamItem item;
    while (m_reader->next(item)) {
        if (item.kind == uwb::StreamItem::Text)
            handleText(item.bytes);
        else
            handleFrame(item);
    }
    m_logFile->endBatch();
    m_draining = false;
}

// Text that is only whitespace, such as bare line ends between frames, leaves no log line.
void SerialConfigPageController::handleText(const QByteArray &bytes)
{
    const QString text = QString::fromLocal8Bit(bytes).trimmed();
    if (!text.isEmpty())
        appendLogLine(QStringLiteral("[TEXT] %1").arg(text));
}

// Handlers call this only after their length check, so a frame rejected as too short adds nothing
// to the CRC counter.
void SerialConfigPageController::countCrc(bool crcOk)
{
    if (!crcOk)
        incrementCrcCounter();
}

// The raw frame is logged and offered for inspection before its length or CRC is judged, so
// rejected frames leave a trace too. Dispatch does not filter on the CRC either: each handler
// receives the result and decides what a bad frame may still do.
void SerialConfigPageController::handleFrame(const uwb::StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;

    // Written in upper case as a whole; the hex dump is upper case already, and the STS key
    // of a basic response is masked.
    QString line;
    // Each frame byte takes two hex digits and a separator. The 40 covers the rest: 37 fixed
    // characters, counting the command digits and "BAD", plus a length of up to three digits.
    line.reserve(40 + frame.size() * 3);
    line += QLatin1String("[RX_FRAME] CMD=0X");
    uwb::hextext::appendHex(line, item.command, 2);
    line += QLatin1String(" LEN=");
    line += QString::number(frame.size());
    line += QLatin1String(" CRC=");
    line += crcWord(crcOk);
    line += QLatin1String(" RAW=");
    line += uwb::frameHexMasked(frame).toUpper();
    writeLogFile(line);

    // Building the inspection map is the dearest step per frame; skip it when nobody listens.
    static const QMetaMethod structSignal = QMetaMethod::fromSignal(&SerialConfigPageController::uwbStructFrameReceived);
    if (isSignalConnected(structSignal))
        emit uwbStructFrameReceived(
            m_frameInfo->build(frame, item.command, item.receivedCrc, item.computedCrc, crcOk));

    switch (item.command) {
    case uwb::cmd::Ranging:
        handleRanging(frame, crcOk);
        break;
    case uwb::cmd::RangingExt:
        handleRangingExt(frame, crcOk);
        break;
    case uwb::cmd::GetBasicRsp:
        handleBasicResponse(item);
        break;
    case uwb::cmd::SetRsp:
        handleSetResponse(frame, crcOk);
        break;
    case uwb::cmd::GetExtRsp:
        handleExtResponse(item);
        break;
    case uwb::cmd::GetEuiRsp:
        handleEuiResponse(frame, crcOk);
        break;
    case uwb::cmd::GetEleLutRsp:
        handleEleLutResponse(frame, crcOk);
        break;
    case uwb::cmd::Debug:
        handleDebug(frame, crcOk);
        break;
    default:
        appendLogLine(QStringLiteral("[PROTO] Unknown cmd=%1 len=%2").arg(int(item.command)).arg(frame.size()));
        break;
    }
}

// A frame with a bad CRC is still counted, logged and emitted; listeners must look at the crcOk
// argument before relying on the values. Only a frame too short to read stops here, before the
// frame count rises.
void SerialConfigPageController::handleRanging(const QByteArray &frame, bool crcOk)
{
    uwb::RangingSample s;
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::Ranging) || !uwb::readRangingSample(frame, crcOk, s)) {
        appendLogLine(QStringLiteral("[PROTO] Ranging frame too short: %1").arg(frame.size()));
        return;
    }
    ++m_rangingFrameCount;
    countCrc(crcOk);
    // "[RANGE] TYPE=%1 MY=0X%2 PEER=0X%3 DIST=%4M ERR=0X%5 FRAME=%6 CRC=%7", built in place: it is
    // written for every ranging frame.
    QString line;
    line.reserve(96);
    line += QLatin1String("[RANGE] TYPE=");
    line += QString::number(int(s.deviceType));
    line += QLatin1String(" MY=0X");
    uwb::hextext::appendHex(line, s.myMac, 4);
    line += QLatin1String(" PEER=0X");
    uwb::hextext::appendHex(line, s.peerMac, 4);
    line += QLatin1String(" DIST=");
    // The division by 100.0 turns centimetres into metres without integer truncation: 1234 becomes
    // "12.34".
    line += QString::number(s.distanceCm / 100.0, 'f', 2);
    line += QLatin1String("M ERR=0X");
    uwb::hextext::appendHex(line, s.errorCode, 4);
    line += QLatin1String(" FRAME=");
    line += QString::number(int(s.frameCount));
    line += QLatin1String(" CRC=");
    line += crcWord(crcOk);
    appendLogLine(line);
    emit uwbFrameParsed(uwb::cmd::Ranging, s.deviceType, s.myMac, s.peerMac, s.preambleIndex, s.distanceCm,
                        s.errorCode, s.angleRespAzimuth, s.angleRespElevation, s.angleInitAzimuth,
                        s.angleInitElevation, s.rssiX100, s.frameCount, crcOk);
}

// Unlike a ranging frame, one with a bad CRC is counted and logged but yields no samples, since
// the sample signals carry no CRC result that a listener could check.
void SerialConfigPageController::handleRangingExt(const QByteArray &frame, bool crcOk)
{
    uwb::RangingExtInfo ext{};
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::RangingExt) || !uwb::readRangingExt(frame, ext)) {
        appendLogLine(QStringLiteral("[PROTO] Ranging ext frame too short: %1").arg(frame.size()));
        return;
    }
    countCrc(crcOk);
    appendLogLine(QStringLiteral("[PROTO] RANGINGEXT CMD=0X81 FRAME=%1 RAWRSSI=%2 CRC=%3")
                      .arg(int(ext.frameCount))
                      .arg(ext.rawRssiX100)
                      .arg(crcWord(crcOk)));
    if (!crcOk)
        return;
    // The signals carry no index, so listeners can tell the two values apart only by order:
    // element 0 first, then element 1. A pitch value is left out unless its own valid flag is set,
    // so a frame may give none, one or two of them.
    emit uwbExtAoaRawSample(ext.aoaDeltaPhase[0]);
    emit uwbExtAoaRawSample(ext.aoaDeltaPhase[1]);
    if (ext.pitchValid[0])
        emit uwbExtPitchRawSample(ext.pitchDeltaPhase[0]);
    if (ext.pitchValid[1])
        emit uwbExtPitchRawSample(ext.pitchDeltaPhase[1]);
}

// Reports a failure only while a read is waiting for its result, so one read gets at most one
// failure even if both responses are bad. The flag is cleared before the signal, so a slot that
// starts a new read at once does not have its flag wiped afterwards.
void SerialConfigPageController::reportReadFailure(const QString &message)
{
    if (!m_readPending)
        return;
    m_readPending = false;
    emit uwbConfigReadResult(false, message);
}

// The CRC is checked before any field is read, and the frame is stored only after validation. A
// bad response therefore ends a pending read but leaves the last good basic frame in place.
void SerialConfigPageController::handleBasicResponse(const uwb::StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    if (!item.crcOk) {
        incrementCrcCounter();
        appendLogLine(QStringLiteral("[CFG] GET_BASIC_RSP len=%1 crc=BAD in=%2 calc=%3")
                          .arg(frame.size())
                          .arg(hex4Lower(item.receivedCrc), hex4Lower(item.computedCrc)));
        reportReadFailure(QStringLiteral("Read config failed: CRC mismatch"));
        return;
    }
    if (!uwb::validateConfigResponse(frame, uwb::cmd::GetBasicRsp, uwb::minimumLengthForCommand(uwb::cmd::GetBasicRsp))) {
        reportReadFailure(QStringLiteral("Read config failed: parse error"));
        return;
    }
    // The cast to 16 bits keeps the address at four digits even if the table read gives a negative
    // int: -2 would print as "fffffffe" without it and prints as "fffe" with it.
    appendLogLine(QStringLiteral("[CFG] BASIC cmd=0x82 type=%1 mac=0x%2")
                      .arg(basicField(frame, "DeviceType"))
                      .arg(hex4Lower(quint16(basicField(frame, "MyMac")))));
    appendLogLine(QStringLiteral("[CFG] ch=%1 preIdx=%2 psr=%3 dr=%4 txPower=%5")
                      .arg(basicField(frame, "nChannel"))
                      .arg(basicField(frame, "nPreambleIndex"))
                      .arg(basicField(frame, "nPreambleLen"))
                      .arg(basicField(frame, "dataRate"))
                      .arg(basicField(frame, "txPower")));
    const uwb::FieldDef *iv = uwb::findField(*uwb::structDefForCommand(uwb::cmd::GetBasicRsp), QLatin1String("nStsIv[16]"));
    appendLogLine(QStringLiteral("[CFG] stsIv=%1")
                      .arg(QString::fromLatin1(frame.mid(iv->offset, iv->byteSize()).toHex(' '))));
    // The two responses may come in either order; whichever arrives second triggers the pairing.
    // Pairing leaves both frames stored, so a later basic response on its own is paired with the
    // extended one already held.
    m_lastBasic = frame;
    if (!m_lastExt.isEmpty())
        pairResponses();
}

// Mirrors handleBasicResponse() for the other half of the configuration, with the same order of
// CRC check, validation, storing and pairing.
void SerialConfigPageController::handleExtResponse(const uwb::StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    if (!item.crcOk) {
        incrementCrcCounter();
        appendLogLine(QStringLiteral("[CFG] GET_EXT_RSP len=%1 crc=BAD in=%2 calc=%3")
                          .arg(frame.size())
                          .arg(hex4Lower(item.receivedCrc), hex4Lower(item.computedCrc)));
        reportReadFailure(QStringLiteral("Read config ext failed: CRC mismatch"));
        return;
    }
    if (!uwb::validateConfigResponse(frame, uwb::cmd::GetExtRsp, uwb::minimumLengthForCommand(uwb::cmd::GetExtRsp))) {
        reportReadFailure(QStringLiteral("Read config ext failed: parse error"));
        return;
    }
    // The counts are whatever the device sent, so they are capped at the number of entries the
    // tables hold; the log never claims more.
    appendLogLine(QStringLiteral("[CFG] EXT cmd=0x84 type=%1 mac=0x%2 target=%3 aoa=%4")
                      .arg(extField(frame, "DeviceType"))
                      .arg(hex4Lower(quint16(extField(frame, "MyMac"))))
                      .arg(qMin(extField(frame, "targetCount"), uwb::kTargetEntryCount))
                      .arg(qMin(extField(frame, "nAoaLutEntryCnt"), uwb::kLutEntryCount)));
    m_lastExt = frame;
    if (!m_lastBasic.isEmpty())
        pairResponses();
}

// Builds the configuration map from the two stored frames and publishes it. If they do not fit
// together the map comes back empty; the previous m_configMap then stays in use, and a waiting
// read is told of the failure.
void SerialConfigPageController::pairResponses()
{
    const QVariantMap map = uwb::buildConfigMap(m_lastBasic, m_lastExt);
    if (map.isEmpty()) {
        if (m_readPending) {
            m_readPending = false;
            emit uwbConfigReadResult(false, QStringLiteral("Read config failed: basic/ext mismatch"));
        }
        return;
    }
    // The new map replaces the old one completely, so the elevation table and EUI received earlier
    // have to be merged in again, or they would vanish from the published map until their next
    // responses.
    m_configMap = map;
    if (!m_lastEleLut.isEmpty())
        uwb::mergeElevationLut(m_lastEleLut, m_configMap);
    if (!m_euiText.isEmpty())
        m_configMap.insert(uwb::key::euiHex, m_euiText);
    m_mapValid = true;

    appendLogLine(QStringLiteral("[CFG] fw=%1 build=%2")
                      .arg(m_configMap.value(uwb::key::firmwareVersion).toString(),
                           m_configMap.value(uwb::key::buildDateText).toString()));
    appendLogLine(QStringLiteral("[CFG] retryBackoffMaxMs=%1 filterCoeffX1000=%2")
                      .arg(m_configMap.value(uwb::key::retryBackoffMaxMs).toUInt())
                      .arg(m_configMap.value(uwb::key::filterCoeffX1000).toInt()));
    emit uwbConfigReadData(m_configMap);

    // The first map goes out without waiting for these two answers. Each valid answer later
    // updates m_configMap and publishes it again. An answer arriving during these calls is only
    // buffered, because this code runs inside the drain loop.
    requestEui();
    requestEleLut();

    // The success result follows the data signal, so a directly connected listener already has the
    // new map when it learns that the read succeeded.
    if (m_readPending) {
        m_readPending = false;
        emit uwbConfigReadResult(true, QStringLiteral("Read config success"));
    }
}

// Every path emits exactly one result. A short frame reports zeros for command and status, as
// neither could be read.
void SerialConfigPageController::handleSetResponse(const QByteArray &frame, bool crcOk)
{
    uwb::SetResponse rsp{};
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::SetRsp) || !uwb::readSetResponse(frame, rsp)) {
        appendLogLine(QStringLiteral("[CFG] SET_RSP short frame len=%1").arg(frame.size()));
        emit uwbConfigSetResult(false, 0, 0, QStringLiteral("SET_RSP short frame"));
        return;
    }
    bool ok = false;
    QString message;
    // The CRC is judged before the status: a damaged frame whose status byte happens to be 0 must
    // not be reported as success. With a good CRC, 0 means success and status 3 gives "Set config
    // failed, status=3".
    if (!crcOk) {
        incrementCrcCounter();
        message = QStringLiteral("SET_RSP CRC mismatch");
    } else if (rsp.status == 0) {
        ok = true;
        message = QStringLiteral("Set config success");
    } else {
        message = QStringLiteral("Set config failed, status=%1").arg(int(rsp.status));
    }
    appendLogLine(QStringLiteral("[CFG] SET_RSP RESP=0X%1 STATUS=%2 CRC=%3")
                      .arg(hex2Upper(rsp.responseCmd))
                      .arg(int(rsp.status))
                      .arg(crcWord(crcOk)));
    emit uwbConfigSetResult(ok, rsp.responseCmd, rsp.status, message);
}

void SerialConfigPageController::handleEuiResponse(const QByteArray &frame, bool crcOk)
{
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::GetEuiRsp)) {
        appendLogLine(QStringLiteral("[CFG] GET_EUI_RSP short frame len=%1").arg(frame.size()));
        return;
    }
    if (!crcOk) {
        incrementCrcCounter();
        appendLogLine(QStringLiteral("[CFG] GET_EUI_RSP crc=BAD"));
        return;
    }
    // The text is kept even when no configuration map exists yet; pairResponses() inserts it once
    // there is one. With a valid map it is added now and the whole map is published again.
    m_lastEui = frame;
    m_euiText = uwb::euiHexFromFrame(frame);
    appendLogLine(QStringLiteral("[CFG] EUI=%1").arg(m_euiText));
    if (m_mapValid) {
        m_configMap.insert(uwb::key::euiHex, m_euiText);
        emit uwbConfigReadData(m_configMap);
    }
}

void SerialConfigPageController::handleEleLutResponse(const QByteArray &frame, bool crcOk)
{
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::GetEleLutRsp)) {
        appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP short frame len=%1").arg(frame.size()));
        return;
    }
    if (!crcOk) {
        incrementCrcCounter();
        appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP crc=BAD"));
        return;
    }
    // A trial merge into a throwaway map shows whether the table can be parsed before anything is
    // kept. A failure leaves both m_lastEleLut and m_configMap as they were, and the scratch map
    // also supplies the entry count for the log.
    QVariantMap scratch;
    if (!uwb::mergeElevationLut(frame, scratch)) {
        appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP parse error"));
        return;
    }
    m_lastEleLut = frame;
    appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP count=%1")
                      .arg(scratch.value(uwb::key::nEleLutEntryCnt).toInt()));
    // Without a valid map the stored frame simply waits for pairResponses() to merge it.
    if (m_mapValid) {
        uwb::mergeElevationLut(frame, m_configMap);
        if (!m_euiText.isEmpty())
            m_configMap.insert(uwb::key::euiHex, m_euiText);
        emit uwbConfigReadData(m_configMap);
    }
}

// The eight values are for the log only, so they are written even when the CRC is bad, with the
// result at the end of the line.
void SerialConfigPageController::handleDebug(const QByteArray &frame, bool crcOk)
{
    qint32 d[8] = {};
    if (frame.size() < uwb::minimumLengthForCommand(uwb::cmd::Debug) || !uwb::readDebugValues(frame, d)) {
        appendLogLine(QStringLiteral("[DEBUG] short frame len=%1").arg(frame.size()));
        return;
    }
    appendLogLine(QStringLiteral("[DEBUG] d0=%1 d1=%2 d2=%3 d3=%4 d4=%5 d5=%6 d6=%7 d7=%8 crc=%9")
                      .arg(d[0])
                      .arg(d[1])
                      .arg(d[2])
                      .arg(d[3])
                      .arg(d[4])
                      .arg(d[5])
                      .arg(d[6])
                      .arg(d[7])
                      .arg(crcWord(crcOk)));
    countCrc(crcOk);
}
