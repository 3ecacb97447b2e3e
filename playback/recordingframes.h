#pragma once

// The loader's last step, shared by a single recording's load and a session folder's.

#include "playback/recordingloader.h"

#include <QList>
#include <QString>

namespace uwb {

// Sorts the frames by time (equal times keep their order) and sets each one's relMs from the
// earliest.
void finishFrames(QList<PlaybackFrame> &frames);
// What a load without a usable row says.
QString noUsableRowsText();

} // namespace uwb
