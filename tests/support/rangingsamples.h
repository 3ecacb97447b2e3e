#pragma once

// A ranging sample with the fields the statistics and curve tests vary; a good CRC and no error
// unless the test changes them.

#include "link/rangingsample.h"

namespace testsamples {

inline uwb::RangingSample sample(quint8 deviceType, quint16 myMac, quint16 peerMac, qint32 distanceCm,
                                 qint32 respAzimuth = 0, qint32 respElevation = 0, qint32 initAzimuth = 0,
                                 qint32 initElevation = 0)
{
    uwb::RangingSample s;
    s.deviceType = deviceType;
    s.myMac = myMac;
    s.peerMac = peerMac;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = respAzimuth;
    s.angleRespElevation = respElevation;
    s.angleInitAzimuth = initAzimuth;
    s.angleInitElevation = initElevation;
    s.crcOk = true;
    return s;
}

// The same with the frame counter of its exchange: one end's report, for pairing both ends.
inline uwb::RangingSample countedSample(quint8 deviceType, quint16 myMac, quint16 peerMac, qint32 distanceCm,
                                        quint8 frameCount)
{
    uwb::RangingSample s = sample(deviceType, myMac, peerMac, distanceCm);
    s.frameCount = frameCount;
    return s;
}

} // namespace testsamples
