/*
 * Builds complete frames from plain values in three steps: blankFrame supplies the frame for a
 * command, set writes values into it by layout field name, and fillCrc finishes it. The order
 * matters. set finds the layout through the command byte already in the frame, and the CRC covers
 * everything before the last two bytes, so a field written after fillCrc would leave it stale.
 */
#include "link/frameencode.h"

#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"

namespace uwb {
namespace {

void set(QByteArray &frame, const char *name, qint64 value, int element = 0)
{
    setField(frame, frame.at(kCommandOffset), QLatin1String(name), value, element);
}

} // namespace

QByteArray encodeRangingFrame(const RangingSample &s)
{
    QByteArray f = blankFrame(cmd::Ranging);
    set(f, "DeviceType", s.deviceType);
    set(f, "MyMac", s.myMac);
    set(f, "Mac", s.peerMac);
    set(f, "preambleIndex", s.preambleIndex);
    set(f, "distance_cm", s.distanceCm);
    set(f, "ErrorCode", s.errorCode);
    set(f, "Angle_RespAzimuth", s.angleRespAzimuth);
    set(f, "Angle_RespElevation", s.angleRespElevation);
    set(f, "Angle_InitAzimuth", s.angleInitAzimuth);
    set(f, "Angle_InitElevation", s.angleInitElevation);
    set(f, "rssi_dbm_x100", s.rssiX100);
    set(f, "FramCount", s.frameCount);
    fillCrc(f);
    return f;
}

QByteArray encodeRangingExtFrame(const RangingExtValues &v)
{
    QByteArray f = blankFrame(cmd::RangingExt);
    set(f, "FramCount", v.frameCount);
    set(f, "rawRssi_dbm_x100", v.rawRssiX100);
    // Index 0 of each two-element array in RangingExtValues goes to frame1RxDetail, index 1 to
    // frame3RxDetail.
    static const char *const prefixes[2] = {"frame1RxDetail", "frame3RxDetail"};
    for (int r = 0; r < 2; ++r) {
        // The "[4]" in the names below is part of the layout name, not an index. Only element 0 is
        // written; the others stay as blankFrame left them.
        const QByteArray p(prefixes[r]);
        set(f, (p + ".rawAzimuthQ14").constData(), v.rawAzimuthQ14[r]);
        set(f, (p + ".rawElevationQ15").constData(), v.rawElevationQ15[r]);
        set(f, (p + ".rawDeltaPhase").constData(), v.rawDeltaPhase[r]);
        set(f, (p + ".custDeltaPhaseValid[4]").constData(), v.custValid[r] ? 1 : 0, 0);
        set(f, (p + ".custDeltaPhase[4]").constData(), v.custDeltaPhase[r], 0);
    }
    fillCrc(f);
    return f;
}

QByteArray encodeDebugFrame(const qint32 (&values)[8])
{
    // The array reference parameter accepts exactly eight values, matching debugData0 to
    // debugData7.
    QByteArray f = blankFrame(cmd::Debug);
    for (int k = 0; k < 8; ++k)
        set(f, ("debugData" + QByteArray::number(k)).constData(), values[k]);
    fillCrc(f);
    return f;
}

QByteArray encodeSetResponse(quint8 responseCmd, quint8 status)
{
    // The frame's own command byte is SetRsp; responseCmd travels as a payload field.
    QByteArray f = blankFrame(cmd::SetRsp);
    set(f, "ResponseCmd", responseCmd);
    set(f, "Status", status);
    fillCrc(f);
    return f;
}

} // namespace uwb
