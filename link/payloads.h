#pragma once

// Readers of the module's unsolicited frames and small answers: one fixed-offset read per
// field, offsets taken from the structure tables.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "link/rangingsample.h"

namespace uwb {

bool readRangingSample(const QByteArray &frame, bool crcOk, RangingSample &out); // false if < 40 bytes

struct RangingExtInfo {
    quint8 frameCount = 0;
    qint16 rawRssiX100 = 0;
    qint32 aoaDeltaPhase[2] = {0, 0};     // frame1 / frame3 rawDeltaPhase
    bool pitchValid[2] = {false, false};  // custDeltaPhaseValid[0] != 0
    qint32 pitchDeltaPhase[2] = {0, 0};   // custDeltaPhase[0]
};
bool readRangingExt(const QByteArray &frame, RangingExtInfo &out);               // false if < 140
bool readDebugValues(const QByteArray &frame, qint32 (&values)[8]);              // false if < 44

struct SetResponse { quint8 responseCmd = 0; quint8 status = 0; };
bool readSetResponse(const QByteArray &frame, SetResponse &out);                 // false if < 12

QString euiHexFromFrame(const QByteArray &euiFrame);  // 16 upper-case hex digits of bytes 5..12

} // namespace uwb
