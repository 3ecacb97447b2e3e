#pragma once

// One masked form of the STS key, used wherever frame bytes are shown or logged.

#include <QByteArray>
#include <QString>

namespace uwb {

constexpr int kStsKeyOffset = 57;  // in a 0x82 frame
constexpr int kStsKeyLength = 16;

// The frame with the STS key bytes (frame offsets 57..72 of a 0x82 frame, as far as present)
// replaced for display; other commands are returned unchanged. Used for [RX_FRAME] lines and rawHex.
QByteArray maskStsKeyForDisplay(const QByteArray &frame);
QString maskedStsKeyText();   // the text that stands for the key in rows and summaries
// Space-separated upper-case hex of a frame with the key masked (for "[RX_FRAME] ... RAW=" and rawHex);
// each key byte reads "**".
QString frameHexMasked(const QByteArray &frame);

} // namespace uwb
