#pragma once

// A ranging sample as the argument list of the signals and slots that carry it unpacked
// (`uwbFrameParsed`, `frameReady`, `onUwbFrameParsed`, `onPlaybackFrame`). Everything inside the
// tool passes a RangingSample; those four keep their documented signatures as adapters over these
// two functions, the only place that spells the order.

#include "link/rangingsample.h"

#include <utility>

namespace uwb {

inline RangingSample rangingSampleOf(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac, uchar preambleIndex,
                                     int distanceCm, ushort errorCode, int angleRespAzimuth, int angleRespElevation,
                                     int angleInitAzimuth, int angleInitElevation, short rssiX100, uchar frameCount,
                                     bool crcOk)
{
    return {cmd,
            deviceType,
            myMac,
            peerMac,
            preambleIndex,
            distanceCm,
            errorCode,
            angleRespAzimuth,
            angleRespElevation,
            angleInitAzimuth,
            angleInitElevation,
            rssiX100,
            frameCount,
            crcOk};
}

// Calls f with the sample's fourteen values in order, then `extra` (a time, a flag).
template <typename F, typename... Extra>
void callWithRangingArgs(const RangingSample &s, F &&f, Extra &&...extra)
{
    std::forward<F>(f)(uchar(s.cmd), uchar(s.deviceType), ushort(s.myMac), ushort(s.peerMac), uchar(s.preambleIndex),
                       int(s.distanceCm), ushort(s.errorCode), int(s.angleRespAzimuth), int(s.angleRespElevation),
                       int(s.angleInitAzimuth), int(s.angleInitElevation), short(s.rssiX100), uchar(s.frameCount),
                       bool(s.crcOk), std::forward<Extra>(extra)...);
}

} // namespace uwb
