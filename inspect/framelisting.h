#pragma once

// Texts of the struct debug page's frame lists, on the frameInfo maps alone.

#include <QString>
#include <QVariantMap>

namespace uwb::inspect {

// The list a frame is filed under: its structName trimmed, "UnknownFrame" when blank.
QString structTypeOf(const QVariantMap &frameInfo);

// "HH:mm:ss.zzz  structName  cmd=0x01  len=40  crc=OK" from the stored map (with timeText).
QString frameItemText(const QVariantMap &frameInfo);
// The same with the receive time given apart from the map.
QString frameItemText(const QVariantMap &frameInfo, const QString &timeText);

// A frame counts as good only when crcOk says so; a map without it is a failure.
bool frameCrcGood(const QVariantMap &frameInfo);

QString summaryText(int total, int crcErrors, int held);

} // namespace uwb::inspect
