#include "link/payloads.h"

#include "link/commands.h"
#include "link/bytes.h"
#include "link/layouts.h"

#include <QtEndian>

namespace uwb {
namespace {

// The name must match the table entry exactly, array suffix included, as in "Eui[8]"; a misspelt
// one still compiles but has no entry to refer to. Callers keep the reference in statics, so the
// tables must live as long as the program.
const FieldDef &field(quint8 command, const char *name)
{
    // The names below are fixed at compile time and present in the tables.
    return *findField(*structDefForCommand(command), QLatin1String(name));
}

// Field handles resolved once, so a frame costs one fixed-offset read per value.
struct RangingFields {
    const FieldDef &deviceType = field(cmd::Ranging, "DeviceType");
    const FieldDef &myMac = field(cmd::Ranging, "MyMac");
    const FieldDef &mac = field(cmd::Ranging, "Mac");
    const FieldDef &preambleIndex = field(cmd::Ranging, "preambleIndex");
    const FieldDef &distance = field(cmd::Ranging, "distance_cm");
    const FieldDef &errorCode = field(cmd::Ranging, "ErrorCode");
    const FieldDef &respAz = field(cmd::Ranging, "Angle_RespAzimuth");
    const FieldDef &respEl = field(cmd::Ranging, "Angle_RespElevation");
    const FieldDef &initAz = field(cmd::Ranging, "Angle_InitAzimuth");
    const FieldDef &initEl = field(cmd::Ranging, "Angle_InitElevation");
    const FieldDef &rssi = field(cmd::Ranging, "rssi_dbm_x100");
    const FieldDef &frameCount = field(cmd::Ranging, "FramCount");
};

// In the three pairs index 0 is frame1RxDetail and index 1 is frame3RxDetail. readRangingExt()
// walks them with one index, so their order must stay the same.
struct ExtFields {
    const FieldDef &frameCount = field(cmd::RangingExt, "FramCount");
    const FieldDef &rssi = field(cmd::RangingExt, "rawRssi_dbm_x100");
    const FieldDef *deltaPhase[2] = {&field(cmd::RangingExt, "frame1RxDetail.rawDeltaPhase"),
                                     &field(cmd::RangingExt, "frame3RxDetail.rawDeltaPhase")};
    const FieldDef *valid[2] = {&field(cmd::RangingExt, "frame1RxDetail.custDeltaPhaseValid[4]"),
                                &field(cmd::RangingExt, "frame3RxDetail.custDeltaPhaseValid[4]")};
    const FieldDef *cust[2] = {&field(cmd::RangingExt, "frame1RxDetail.custDeltaPhase[4]"),
                               &field(cmd::RangingExt, "frame3RxDetail.custDeltaPhase[4]")};
};

// A field of a frame already checked to hold every field of its structure, read in place.
qint64 fieldIn(const char *frame, const FieldDef &f)
{
    const char *p = frame + f.offset;
    quint32 raw;
    switch (f.elementSize) {
    case 1: raw = quint8(*p); break;
    case 2: raw = qFromLittleEndian<quint16>(p); break;
    default: raw = qFromLittleEndian<quint32>(p); break;
    }
    return f.isSigned ? qint64(signExtend(raw, f.elementSize)) : qint64(raw);
}

} // namespace

bool readRangingSample(const QByteArray &frame, bool crcOk, RangingSample &out)
{
    if (frame.size() < minimumLengthForCommand(cmd::Ranging))
        return false;
    static const RangingFields f;
    const char *p = frame.constData();
    out.cmd = cmd::Ranging;
    out.deviceType = static_cast<quint8>(fieldIn(p, f.deviceType));
    out.myMac = static_cast<quint16>(fieldIn(p, f.myMac));
    out.peerMac = static_cast<quint16>(fieldIn(p, f.mac));
    out.preambleIndex = static_cast<quint8>(fieldIn(p, f.preambleIndex));
    out.distanceCm = static_cast<qint32>(fieldIn(p, f.distance));
    out.errorCode = static_cast<quint16>(fieldIn(p, f.errorCode));
    out.angleRespAzimuth = static_cast<qint32>(fieldIn(p, f.respAz));
    out.angleRespElevation = static_cast<qint32>(fieldIn(p, f.respEl));
    out.angleInitAzimuth = static_cast<qint32>(fieldIn(p, f.initAz));
    out.angleInitElevation = static_cast<qint32>(fieldIn(p, f.initEl));
    out.rssiX100 = static_cast<qint16>(fieldIn(p, f.rssi));
    out.frameCount = static_cast<quint8>(fieldIn(p, f.frameCount));
    out.crcOk = crcOk;
    return true;
}

bool readRangingExt(const QByteArray &frame, RangingExtInfo &out)
{
    if (frame.size() < minimumLengthForCommand(cmd::RangingExt))
        return false;
    static const ExtFields f;
    out.frameCount = static_cast<quint8>(readField(frame, f.frameCount));
    out.rawRssiX100 = static_cast<qint16>(readField(frame, f.rssi));
    for (int r = 0; r < 2; ++r) {
        out.aoaDeltaPhase[r] = static_cast<qint32>(readField(frame, *f.deltaPhase[r]));
        // Of the four array elements only element 0 is read. The phase below is copied even when
        // this flag is 0, so pitchValid has to be tested before pitchDeltaPhase is used.
        out.pitchValid[r] = readField(frame, *f.valid[r], 0) != 0;
        out.pitchDeltaPhase[r] = static_cast<qint32>(readField(frame, *f.cust[r], 0));
    }
    return true;
}

bool readDebugValues(const QByteArray &frame, qint32 (&values)[8])
{
    if (frame.size() < minimumLengthForCommand(cmd::Debug))
        return false;
    // Only debugData0 is found by name; the rest go by table position, so first[3] is debugData3.
    // An entry inserted among the eight would shift the values after it.
    static const FieldDef *const first = &field(cmd::Debug, "debugData0");
    // debugData0..7 follow one another in the table.
    for (int k = 0; k < 8; ++k)
        values[k] = static_cast<qint32>(readField(frame, first[k]));
    return true;
}

bool readSetResponse(const QByteArray &frame, SetResponse &out)
{
    if (frame.size() < minimumLengthForCommand(cmd::SetRsp))
        return false;
    static const FieldDef &responseCmd = field(cmd::SetRsp, "ResponseCmd");
    static const FieldDef &status = field(cmd::SetRsp, "Status");
    out.responseCmd = static_cast<quint8>(readField(frame, responseCmd));
    out.status = static_cast<quint8>(readField(frame, status));
    return true;
}

QString euiHexFromFrame(const QByteArray &euiFrame)
{
    static const FieldDef &eui = field(cmd::GetEuiRsp, "Eui[8]");
    // A byte 0x0a becomes "0A". mid() stops at the frame's end, so a shorter frame gives fewer
    // digits.
    return QString::fromLatin1(euiFrame.mid(eui.offset, eui.byteSize()).toHex().toUpper());
}

} // namespace uwb
