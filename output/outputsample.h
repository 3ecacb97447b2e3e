#pragma once

// One accepted ranging sample as it leaves the program: the recording's columns under the
// recording's names, with the recording's values (to the last digit of its text), plus `module`
// (the attached module's short address), `role` and `timestamp` (the receive time in seconds
// since the epoch, as a float, for tools that plot what arrives).

#include "link/samplehub.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace uwb {

// "0x00A1": the module a sample came from (its own short address).
QString moduleText(quint16 mac);
// "RESP" (deviceType 0) or "INIT".
QLatin1String roleText(quint8 deviceType);

// Appends the sample object as compact UTF-8 JSON, one line, no line end. Written straight from
// the sample's integers, in the recording's own forms (hexadecimal "0X00A1", hundredths as
// degrees or metres to three decimals): no allocation once `out` has room.
void appendSampleObject(QByteArray &out, const HubSample &s);
QByteArray sampleObjectJson(const HubSample &s);

} // namespace uwb
