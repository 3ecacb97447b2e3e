#pragma once

// The configuration map: built from the basic and extended configuration responses, enriched
// by the elevation table; and, for the module simulator, the inverse encoders.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

namespace uwb {

// Empty unless basic >= 148 bytes, ext >= 244 bytes and both carry the same MyMac and DeviceType.
QVariantMap buildConfigMap(const QByteArray &basicFrame, const QByteArray &extFrame);
// Validates the 0x8B frame on its own; on success sets nEleLutEntryCnt and eleLut in map.
bool mergeElevationLut(const QByteArray &eleFrame, QVariantMap &map);
QString buildDateText(quint8 b0, quint8 b1, quint8 b2, quint8 b3);
QString firmwareVersionText(quint8 a, quint8 b, quint8 c);
// Minimum length, header, own cmd at byte 4, length field == size, CRC good.
bool validateConfigResponse(const QByteArray &frame, quint8 command, int minLength);

// Inverse, for the module simulator: encode a configMap (same keys) into whole frames, CRC filled.
// Extra keys: targetCount (int), buildTime (list of 4 ints), firmwareVersion parsed from "a.b.c";
// absent keys encode as 0.
QByteArray encodeBasicResponse(const QVariantMap &config);   // 0x82, 148 bytes
QByteArray encodeExtResponse(const QVariantMap &config);     // 0x84, 244 bytes
QByteArray encodeEleLutResponse(const QVariantMap &config);  // 0x8B, 184 bytes
QByteArray encodeEuiResponse(const QVariantMap &config);     // 0x89, 16 bytes, from "euiHex"

} // namespace uwb
