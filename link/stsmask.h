#pragma once

// One masked form of the STS key, used wherever frame bytes are shown or logged.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace uwb {

// Frame offsets [from, to) of the STS key in a frame of the given command, as the structure
// tables place it: in a 0x82 response, and in a SET_STS_KEY_IV packet (the tool's own write,
// which a looped-back or echoing line hands back to the receiver). Both -1 for commands that
// carry no key.
struct StsKeyRange { int from = -1; int to = -1; };
StsKeyRange stsKeyRange(quint8 command);

// The frame with the STS key bytes (as far as present) replaced for display; frames of other
// commands are returned unchanged. Used for [RX_FRAME] lines and rawHex.
QByteArray maskStsKeyForDisplay(const QByteArray &frame);
QString maskedStsKeyText();   // the text that stands for the key in rows and summaries
// Space-separated upper-case hex of a frame with the key masked (for "[RX_FRAME] ... RAW=" and rawHex);
// each key byte reads "**".
QString frameHexMasked(const QByteArray &frame);

} // namespace uwb
