#pragma once

// Frames the module sends, built from values: for the simulator, tests, benchmarks and fuzz seeds.

#include "link/payloads.h"

#include <QByteArray>
#include <QtGlobal>

namespace uwb {

QByteArray encodeRangingFrame(const RangingSample &s);              // 0x01, 40 bytes, CRC filled

struct RangingExtValues {
    quint8 frameCount = 0;
    qint16 rawRssiX100 = 0;
    qint32 rawAzimuthQ14[2] = {0, 0}, rawElevationQ15[2] = {0, 0}, rawDeltaPhase[2] = {0, 0};
    bool custValid[2] = {false, false};
    qint32 custDeltaPhase[2] = {0, 0};
};
QByteArray encodeRangingExtFrame(const RangingExtValues &v);        // 0x81, 140 bytes

QByteArray encodeDebugFrame(const qint32 (&values)[8]);             // 0xFF, 44 bytes
QByteArray encodeSetResponse(quint8 responseCmd, quint8 status);    // 0x83, 12 bytes

} // namespace uwb
