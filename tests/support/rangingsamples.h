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

} // namespace testsamples
