#pragma once

// Text the module (or anything else on the line) sends, made safe to show and to log: no byte
// received can start a new line, a terminal sequence or a forged log entry.

#include <QByteArray>
#include <QString>

namespace uwb {

// The bytes trimmed of white space at both ends and decoded as UTF-8, with CR as \r, LF as \n,
// other control characters (below 0x20, 0x7F, U+0080 to U+009F) and bytes that are not valid
// UTF-8 as \xNN, and the Unicode line and paragraph separators as \u2028 and \u2029. Tab stays,
// and so does a backslash. Empty when nothing but white space came in.
QString visibleDeviceText(const QByteArray &bytes);

} // namespace uwb
