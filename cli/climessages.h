#pragma once

// kavrelo-cli speaks English: the shared cores say what went wrong as codes and fields, and the
// reasons are worded here (the window words the same codes in its own texts).

#include "config/configfiles.h"
#include "playback/recordingloader.h"

#include <QString>

namespace uwb::cli {

// "missing columns: distance_cm, crc_ok", "no ranging rows", ...
QString recordingProblemText(RecordingProblem problem, const QString &detail);
// "not JSON: unterminated object", "invalid fields, nothing applied: txPower: ...", ...
QString configFileProblemText(const config::ConfigFileRead &read);

} // namespace uwb::cli
