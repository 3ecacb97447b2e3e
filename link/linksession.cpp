#include "link/linksession.h"

#include "link/asciitext.h"
#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configmap.h"
#include "link/devicetext.h"
#include "link/frame.h"
#include "link/frameinfo.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/payloads.h"
#include "link/setpackets.h"
#include "link/streamreader.h"
#include "link/stsmask.h"

#include <QTimer>

namespace uwb {

namespace {

QString hex2Upper(quint32 v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString hex4Lower(quint32 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

using LineText = AsciiText<128>;

// The same text as QString::number(cm / 100.0, 'f', 2), from the whole centimetres without a
// floating-point conversion: two decimals of a whole number of centimetres are exact.
void putCentimetresAsMetres(LineText &out, qint32 cm)
{
    // Widened to 64 bits so that the most negative qint32 can be negated. The sign is written on
    // its own because the whole metres can be zero: -5 gives "-0.05", and 1234 gives "12.34".
    qint64 v = cm;
    if (v < 0) {
        out.put('-');
        v = -v;
    }
    out.dec(v / 100);
    out.put('.');
    out.put(char('0' + v % 100 / 10));
    out.put(char('0' + v % 10));
}

QLatin1String crcWord(bool ok)
{
    return ok ? QLatin1String("OK") : QLatin1String("BAD");
}

// Fields of the configuration responses shown in log lines, read through the structure tables.
int basicField(const QByteArray &frame, const char *name)
{
    // The cast to int loses nothing because the fields asked for here are at most 16 bits wide.
    return int(getField(frame, cmd::GetBasicRsp, QLatin1String(name)));
}

int extField(const QByteArray &frame, const char *name)
{
    return int(getField(frame, cmd::GetExtRsp, QLatin1String(name)));
}

} // namespace

LinkSession::LinkSession(LinkSessionOutput &output, QObject *parent)
    : QObject(parent)
    , m_out(output)
    , m_reader(std::make_unique<StreamReader>())
    , m_frameInfo(std::make_unique<FrameInfoBuilder>())
{
}

// Defined here because the unique_ptr members need StreamReader and FrameInfoBuilder as complete
// types to delete them.
LinkSession::~LinkSession() = default;

// The bytes are appended in every case; only their handling may be put off. When a drain is
// already on the stack, its loop picks them up, so items keep their order. evenWhileSending lifts
// the wait for a send, but not the guard against nesting.
void LinkSession::feed(const QByteArray &bytes, bool evenWhileSending)
{
    m_reader->append(bytes);
    // Waiting for a write to finish may deliver bytes here. They are handled after the
    // send: by the drain already running, or by one queued when the send ends.
    if (!m_draining && (evenWhileSending || m_sendDepth == 0))
        drain();
}

// Sends may nest, hence a depth and not a flag. Each call needs a matching endSend(), or feed()
// would keep postponing the drain.
void LinkSession::beginSend()
{
    ++m_sendDepth;
}

void LinkSession::endSend()
{
    if (--m_sendDepth > 0 || m_draining || m_reader->bufferedBytes() == 0)
        return;
    // The zero delay moves the drain to the event loop, after the sender's call stack has unwound.
    // With this as context, Qt drops the call if the session is destroyed first.
    QTimer::singleShot(0, this, &LinkSession::drainIfIdle);
}

// Checks again because another send may have begun since this call was queued; that send arranges
// its own drain when it ends.
void LinkSession::drainIfIdle()
{
    if (!m_draining && m_sendDepth == 0)
        drain();
}

void LinkSession::clearBuffer()
{
    m_reader->clear();
}

// A handler called from this loop may lead back into feed(), which then only appends. The flag
// therefore stays set until the reader has no more items, and the log batch spans the same
// stretch.
void LinkSession::drain()
{
    m_draining = true;
    m_out.beginLogBatch();
    StreamItem item;
    while (m_reader->next(item)) {
        if (item.kind == StreamItem::Text)
            handleText(item.bytes);
        else
            handleFrame(item);
    }
    m_out.endLogBatch();
    m_draining = false;
}

// Clears the cached answers together, since a leftover basic or extended frame would be paired
// with a new one. Until the new pair arrives, buildPackets() refuses to run. Nothing is sent from
// here.
void LinkSession::startRead()
{
    m_readPending = true;
    m_lastBasic.clear();
    m_lastExt.clear();
    m_lastEleLut.clear();
    m_euiText.clear();
    m_configMap.clear();
    m_mapValid = false;
}

void LinkSession::resetCrcErrorCount()
{
    m_crcErrorCount = 0;
    emit crcErrorCountChanged(0);
}

// Reads and resets in one step, so each ranging frame falls into one interval only.
quint32 LinkSession::takeRangingFrameCount()
{
    const quint32 n = m_rangingFrameCount;
    m_rangingFrameCount = 0;
    return n;
}

namespace {
QString joinedKeys(const QVariantMap &map)
{
    // QVariantMap keys come sorted, case-sensitively.
    return map.keys().join(QLatin1Char(','));
}
} // namespace

// Works from the last configuration read and leaves that map unchanged, so a second call starts
// from the same base and not from the earlier overrides. A null output pointer returns false
// without a message.
bool LinkSession::buildPackets(const QVariantMap &override, QVector<SetPacket> *packets, QString *error)
{
    if (!packets || !error)
        return false;
    if (!m_mapValid) {
        *error = QStringLiteral("Read config first");
        return false;
    }
    const QVariantMap merged = mergeConfig(m_configMap, override);
    m_out.writeLogFile(QStringLiteral("[CFG_APPLY] base %1").arg(configSummary(m_configMap)));
    m_out.writeLogFile(QStringLiteral("[CFG_APPLY] overrideKeys=%1").arg(joinedKeys(override)));
    m_out.writeLogFile(QStringLiteral("[CFG_APPLY] merged %1").arg(configSummary(merged)));
    *packets = buildSetPackets(m_configMap, merged);
    return true;
}

void LinkSession::handleText(const QByteArray &bytes)
{
    // Shown and logged with control characters made visible: received bytes never break a line.
    const QString text = visibleDeviceText(bytes);
    if (!text.isEmpty())
        m_out.appendLogLine(QStringLiteral("[TEXT] %1").arg(text));
}

// Handlers that check the length first return before this call, so their short frames are logged
// but not counted as CRC errors.
void LinkSession::countCrc(bool crcOk)
{
    if (crcOk)
        return;
    ++m_crcErrorCount;
    emit crcErrorCountChanged(m_crcErrorCount);
}

void LinkSession::handleFrame(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;

    // Written in upper case as a whole; the hex dump is upper case already, and the STS key
    // of a basic response is masked (by the frame's own command byte).
    LineText head;
    head.put("[RX_FRAME] CMD=0X");
    head.hex(item.command, 2);
    head.put(" LEN=");
    head.dec(frame.size());
    head.put(" CRC=");
    head.put(crcWord(crcOk));
    head.put(" RAW=");
    QString line;
    line.reserve(head.size() + 3 * frame.size());
    line.append(QLatin1String(head.data(), head.size()));
    const StsKeyRange key = frame.size() > kCommandOffset ? stsKeyRange(quint8(frame.at(kCommandOffset))) : StsKeyRange();
    hextext::appendBytes(line, frame.constData(), 0, int(frame.size()), ' ', key.from, key.to);
    m_out.writeLogFile(line);

    if (m_out.wantsInspection()) {
        const InspectableFrame cut{frame, item.command, item.receivedCrc, item.computedCrc, crcOk};
        if (!m_out.takeFrameForInspection(cut))
            m_out.frameInspected(m_frameInfo->build(frame, item.command, item.receivedCrc, item.computedCrc, crcOk));
    }

    using Handler = void (LinkSession::*)(const StreamItem &);
    struct Route { quint8 command; Handler handle; };
    static const Route routes[] = {
        {cmd::Ranging, &LinkSession::handleRanging},
        {cmd::RangingExt, &LinkSession::handleRangingExt},
        {cmd::GetBasicRsp, &LinkSession::handleBasicResponse},
        {cmd::SetRsp, &LinkSession::handleSetResponse},
        {cmd::GetExtRsp, &LinkSession::handleExtResponse},
        {cmd::GetEuiRsp, &LinkSession::handleEuiResponse},
        {cmd::GetEleLutRsp, &LinkSession::handleEleLutResponse},
        {cmd::Debug, &LinkSession::handleDebug},
    };
    for (const Route &r : routes) {
        if (r.command == item.command) {
            (this->*r.handle)(item);
            return;
        }
    }
    m_out.appendLogLine(QStringLiteral("[PROTO] Unknown cmd=%1 len=%2").arg(int(item.command)).arg(frame.size()));
}

void LinkSession::handleRanging(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    RangingSample s;
    if (!readRangingSample(frame, crcOk, s)) {
        m_out.appendLogLine(QStringLiteral("[PROTO] Ranging frame too short: %1").arg(frame.size()));
        return;
    }
    // A bad CRC does not stop a ranging frame: it counts towards the frame rate, raises the error
    // count and is still passed on as a sample. Only a frame that cannot be read is dropped,
    // before both counts.
    ++m_rangingFrameCount;
    countCrc(crcOk);
    // "[RANGE] TYPE=%1 MY=0X%2 PEER=0X%3 DIST=%4M ERR=0X%5 FRAME=%6 CRC=%7", built in place: it is
    // written for every ranging frame.
    LineText text;
    text.put("[RANGE] TYPE=");
    text.dec(s.deviceType);
    text.put(" MY=0X");
    text.hex(s.myMac, 4);
    text.put(" PEER=0X");
    text.hex(s.peerMac, 4);
    text.put(" DIST=");
    putCentimetresAsMetres(text, s.distanceCm);
    text.put("M ERR=0X");
    text.hex(s.errorCode, 4);
    text.put(" FRAME=");
    text.dec(s.frameCount);
    text.put(" CRC=");
    text.put(crcWord(crcOk));
    const QString line = text.toString();
    m_out.appendLogLine(line);
    m_out.rangingSampleParsed(s);
}

void LinkSession::handleRangingExt(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    RangingExtInfo ext{};
    if (!readRangingExt(frame, ext)) {
        m_out.appendLogLine(QStringLiteral("[PROTO] Ranging ext frame too short: %1").arg(frame.size()));
        return;
    }
    countCrc(crcOk);
    m_out.appendLogLine(QStringLiteral("[PROTO] RANGINGEXT CMD=0X81 FRAME=%1 RAWRSSI=%2 CRC=%3")
                            .arg(int(ext.frameCount))
                            .arg(ext.rawRssiX100)
                            .arg(crcWord(crcOk)));
    // A damaged frame is logged, but its phases stop here, so raw samples come only from frames
    // with a good CRC.
    if (!crcOk)
        return;
    // Both azimuth phases go out without a condition, each pitch phase only with its valid flag,
    // so one frame gives two to four signals.
    emit uwbExtAoaRawSample(ext.aoaDeltaPhase[0]);
    emit uwbExtAoaRawSample(ext.aoaDeltaPhase[1]);
    if (ext.pitchValid[0])
        emit uwbExtPitchRawSample(ext.pitchDeltaPhase[0]);
    if (ext.pitchValid[1])
        emit uwbExtPitchRawSample(ext.pitchDeltaPhase[1]);
}

// Gives at most one result for each startRead(): the first success or failure clears the flag, and
// later calls do nothing. Clearing comes before the signal so that a slot which starts a new read
// keeps its fresh flag.
void LinkSession::reportReadResult(bool ok, const QString &message)
{
    if (!m_readPending)
        return;
    m_readPending = false;
    emit uwbConfigReadResult(ok, message);
}

void LinkSession::handleBasicResponse(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    // A failure ends the pending read but leaves m_lastBasic as it was, so a good frame that
    // follows can still be paired; it then updates the map without a second result.
    if (!item.crcOk) {
        countCrc(false);
        m_out.appendLogLine(QStringLiteral("[CFG] GET_BASIC_RSP len=%1 crc=BAD in=%2 calc=%3")
                                .arg(frame.size())
                                .arg(hex4Lower(item.receivedCrc), hex4Lower(item.computedCrc)));
        reportReadResult(false, QStringLiteral("Read config failed: CRC mismatch"));
        return;
    }
    if (!validateConfigResponse(frame, cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp))) {
        reportReadResult(false, QStringLiteral("Read config failed: parse error"));
        return;
    }
    m_out.appendLogLine(QStringLiteral("[CFG] BASIC cmd=0x82 type=%1 mac=0x%2")
                            .arg(basicField(frame, "DeviceType"))
                            .arg(hex4Lower(quint16(basicField(frame, "MyMac")))));
    m_out.appendLogLine(QStringLiteral("[CFG] ch=%1 preIdx=%2 psr=%3 dr=%4 txPower=%5")
                            .arg(basicField(frame, "nChannel"))
                            .arg(basicField(frame, "nPreambleIndex"))
                            .arg(basicField(frame, "nPreambleLen"))
                            .arg(basicField(frame, "dataRate"))
                            .arg(basicField(frame, "txPower")));
    // The name has to include the array size. The pointer is used unchecked because this is a
    // fixed row of the table.
    const FieldDef *iv = findField(*structDefForCommand(cmd::GetBasicRsp), QLatin1String("nStsIv[16]"));
    m_out.appendLogLine(QStringLiteral("[CFG] stsIv=%1")
                            .arg(QString::fromLatin1(frame.mid(iv->offset, iv->byteSize()).toHex(' '))));
    // The responses may arrive in either order, and the second one triggers the pairing. Neither
    // cache is cleared afterwards, so a repeated response pairs again with the stored other half.
    m_lastBasic = frame;
    if (!m_lastExt.isEmpty())
        pairResponses();
}

void LinkSession::handleExtResponse(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    if (!item.crcOk) {
        countCrc(false);
        m_out.appendLogLine(QStringLiteral("[CFG] GET_EXT_RSP len=%1 crc=BAD in=%2 calc=%3")
                                .arg(frame.size())
                                .arg(hex4Lower(item.receivedCrc), hex4Lower(item.computedCrc)));
        reportReadResult(false, QStringLiteral("Read config ext failed: CRC mismatch"));
        return;
    }
    if (!validateConfigResponse(frame, cmd::GetExtRsp, minimumLengthForCommand(cmd::GetExtRsp))) {
        reportReadResult(false, QStringLiteral("Read config ext failed: parse error"));
        return;
    }
    // The counts are capped for this line only: a targetCount of 200 shows as 15, while the frame
    // stored below keeps the raw value.
    m_out.appendLogLine(QStringLiteral("[CFG] EXT cmd=0x84 type=%1 mac=0x%2 target=%3 aoa=%4")
                            .arg(extField(frame, "DeviceType"))
                            .arg(hex4Lower(quint16(extField(frame, "MyMac"))))
                            .arg(qMin(extField(frame, "targetCount"), kTargetEntryCount))
                            .arg(qMin(extField(frame, "nAoaLutEntryCnt"), kLutEntryCount)));
    m_lastExt = frame;
    if (!m_lastBasic.isEmpty())
        pairResponses();
}

void LinkSession::pairResponses()
{
    const QVariantMap map = buildConfigMap(m_lastBasic, m_lastExt);
    // On a mismatch the earlier map and both cached frames stay, so a later response can try
    // again.
    if (map.isEmpty()) {
        reportReadResult(false, QStringLiteral("Read config failed: basic/ext mismatch"));
        return;
    }
    m_configMap = map;
    // The assignment above replaced the whole map, so a cached elevation table and EUI are put
    // back. They may also have arrived before the pair was complete.
    if (!m_lastEleLut.isEmpty())
        mergeElevationLut(m_lastEleLut, m_configMap);
    if (!m_euiText.isEmpty())
        m_configMap.insert(key::euiHex, m_euiText);
    // Set before the signal below, so that a slot can call buildPackets() at once.
    m_mapValid = true;

    m_out.appendLogLine(QStringLiteral("[CFG] fw=%1 build=%2")
                            .arg(m_configMap.value(key::firmwareVersion).toString(),
                                 m_configMap.value(key::buildDateText).toString()));
    m_out.appendLogLine(QStringLiteral("[CFG] retryBackoffMaxMs=%1 filterCoeffX1000=%2")
                            .arg(m_configMap.value(key::retryBackoffMaxMs).toUInt())
                            .arg(m_configMap.value(key::filterCoeffX1000).toInt()));
    emit uwbConfigReadData(m_configMap);

    // The read succeeds with the pair alone. The EUI and the elevation table are asked for
    // afterwards, and each valid answer publishes the map again.
    m_out.requestEuiAndEleLut();
    reportReadResult(true, QStringLiteral("Read config success"));
}

void LinkSession::handleSetResponse(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    SetResponse rsp{};
    if (!readSetResponse(frame, rsp)) {
        m_out.appendLogLine(QStringLiteral("[CFG] SET_RSP short frame len=%1").arg(frame.size()));
        emit uwbConfigSetResult(false, 0, 0, QStringLiteral("SET_RSP short frame"));
        return;
    }
    bool ok = false;
    QString message;
    // The CRC outranks the status: a damaged frame that carries status 0 is still reported as a
    // failure.
    if (!crcOk) {
        countCrc(false);
        message = QStringLiteral("SET_RSP CRC mismatch");
    } else if (rsp.status == 0) {
        ok = true;
        message = QStringLiteral("Set config success");
    } else {
        message = QStringLiteral("Set config failed, status=%1").arg(int(rsp.status));
    }
    m_out.appendLogLine(QStringLiteral("[CFG] SET_RSP RESP=0X%1 STATUS=%2 CRC=%3")
                            .arg(hex2Upper(rsp.responseCmd))
                            .arg(int(rsp.status))
                            .arg(crcWord(crcOk)));
    emit uwbConfigSetResult(ok, rsp.responseCmd, rsp.status, message);
}

void LinkSession::handleEuiResponse(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    if (frame.size() < minimumLengthForCommand(cmd::GetEuiRsp)) {
        m_out.appendLogLine(QStringLiteral("[CFG] GET_EUI_RSP short frame len=%1").arg(frame.size()));
        return;
    }
    if (!crcOk) {
        countCrc(false);
        m_out.appendLogLine(QStringLiteral("[CFG] GET_EUI_RSP crc=BAD"));
        return;
    }
    m_euiText = euiHexFromFrame(frame);
    m_out.appendLogLine(QStringLiteral("[CFG] EUI=%1").arg(m_euiText));
    // Without a valid map the text waits in m_euiText until pairResponses() inserts it.
    if (m_mapValid) {
        m_configMap.insert(key::euiHex, m_euiText);
        emit uwbConfigReadData(m_configMap);
    }
}

void LinkSession::handleEleLutResponse(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    if (frame.size() < minimumLengthForCommand(cmd::GetEleLutRsp)) {
        m_out.appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP short frame len=%1").arg(frame.size()));
        return;
    }
    if (!crcOk) {
        countCrc(false);
        m_out.appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP crc=BAD"));
        return;
    }
    // A trial merge into an empty map: a frame that cannot be parsed changes neither the cache nor
    // the live configuration. The trial also supplies the entry count for the log line.
    QVariantMap scratch;
    if (!mergeElevationLut(frame, scratch)) {
        m_out.appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP parse error"));
        return;
    }
    m_lastEleLut = frame;
    m_out.appendLogLine(QStringLiteral("[CFG] GET_ELE_LUT_RSP count=%1")
                            .arg(scratch.value(key::nEleLutEntryCnt).toInt()));
    // Without a valid map the cached frame is enough, as pairResponses() merges it later.
    if (m_mapValid) {
        mergeElevationLut(frame, m_configMap);
        if (!m_euiText.isEmpty())
            m_configMap.insert(key::euiHex, m_euiText);
        emit uwbConfigReadData(m_configMap);
    }
}

void LinkSession::handleDebug(const StreamItem &item)
{
    const QByteArray &frame = item.bytes;
    const bool crcOk = item.crcOk;
    qint32 d[8] = {};
    if (!readDebugValues(frame, d)) {
        m_out.appendLogLine(QStringLiteral("[DEBUG] short frame len=%1").arg(frame.size()));
        return;
    }
    m_out.appendLogLine(QStringLiteral("[DEBUG] d0=%1 d1=%2 d2=%3 d3=%4 d4=%5 d5=%6 d6=%7 d7=%8 crc=%9")
                            .arg(d[0])
                            .arg(d[1])
                            .arg(d[2])
                            .arg(d[3])
                            .arg(d[4])
                            .arg(d[5])
                            .arg(d[6])
                            .arg(d[7])
                            .arg(crcWord(crcOk)));
    // The values of a damaged frame are shown too, marked BAD; the error is counted after the line
    // is logged.
    countCrc(crcOk);
}

} // namespace uwb
