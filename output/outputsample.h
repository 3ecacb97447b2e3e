#pragma once

// One accepted ranging sample as it leaves the program: the recording's columns under the
// recording's names, with the recording's values (the same text, so the same rounding), plus
// `module` (the attached module's short address), `role` and `timestamp` (the receive time in
// seconds since the epoch, as a float, for tools that plot what arrives).

#include "link/samplehub.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace uwb {

class LocalTimeTexts;

// "0x00A1": the module a sample came from (its own short address).
QString moduleText(const RangingSample &sample);
// "RESP" (deviceType 0) or "INIT".
QLatin1String roleText(quint8 deviceType);

// The sample object as compact UTF-8 JSON, one line, no line end.
QByteArray sampleObjectJson(const HubSample &s, LocalTimeTexts &times);

} // namespace uwb
