#pragma once

// One ranging sample (a cmd 0x01 frame) as every page sees it, live or replayed, and the two
// rules the pages share about it.

#include <QMetaType>
#include <QtGlobal>

#include <limits>

namespace uwb {

// Marks an angle the module did not deliver.
constexpr qint32 kAngleAbsent = std::numeric_limits<qint32>::min();

struct RangingSample {
    quint8 cmd = 0x01;
    quint8 deviceType = 0;
    quint16 myMac = 0;
    quint16 peerMac = 0;
    quint8 preambleIndex = 0;
    qint32 distanceCm = 0;
    quint16 errorCode = 0;
    qint32 angleRespAzimuth = 0;
    qint32 angleRespElevation = 0;
    qint32 angleInitAzimuth = 0;
    qint32 angleInitElevation = 0;
    qint16 rssiX100 = 0;
    quint8 frameCount = 0;
    bool crcOk = false;

    friend bool operator==(const RangingSample &a, const RangingSample &b)
    {
        return a.cmd == b.cmd && a.deviceType == b.deviceType && a.myMac == b.myMac && a.peerMac == b.peerMac
            && a.preambleIndex == b.preambleIndex && a.distanceCm == b.distanceCm && a.errorCode == b.errorCode
            && a.angleRespAzimuth == b.angleRespAzimuth && a.angleRespElevation == b.angleRespElevation
            && a.angleInitAzimuth == b.angleInitAzimuth && a.angleInitElevation == b.angleInitElevation
            && a.rssiX100 == b.rssiX100 && a.frameCount == b.frameCount && a.crcOk == b.crcOk;
    }
    friend bool operator!=(const RangingSample &a, const RangingSample &b) { return !(a == b); }
};

// A measured distance with no error and a good CRC: what the curves plot.
inline bool isCurveSample(const RangingSample &s)
{
    return s.errorCode == 0 && s.crcOk && s.distanceCm != 0;
}

// A responder (deviceType 0) is itself the anchor of its tags; an initiator's anchor is its peer.
inline quint16 anchorIdOf(const RangingSample &s)
{
    return s.deviceType != 0 ? s.peerMac : s.myMac;
}

// The other end of the pair: the initiator module itself, or a responder's peer.
inline quint16 tagIdOf(const RangingSample &s)
{
    return s.deviceType != 0 ? s.myMac : s.peerMac;
}

} // namespace uwb

Q_DECLARE_METATYPE(uwb::RangingSample)
