#pragma once

// The inspection description of one received frame: structure name, header facts, masked raw
// hex and one row (name, type, value, note) per field.

#include <QByteArray>
#include <QVariantMap>
#include <QtGlobal>

namespace uwb {

// Never fails: every input yields a map.
QVariantMap buildFrameInfo(const QByteArray &frame, quint8 cmd, quint16 receivedCrc,
                           quint16 computedCrc, bool crcOk);

} // namespace uwb
