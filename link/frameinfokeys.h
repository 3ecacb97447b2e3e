#pragma once

// The keys of the inspection map (`frameInfo`) and of its field rows. The link writes them and the
// inspection page reads them; both spell them only through this header.

#include <QString>
#include <QStringList>

namespace uwb::infokey {

// The frame map's keys in the order the map keeps them (sorted), which is the order the builder
// fills them in.
enum FrameKey { Cmd, CrcCalc, CrcCalcText, CrcIn, CrcInText, CrcOk, Fields, Length, RawHex, StructName, FrameKeyCount };

inline QString cmd() { return QStringLiteral("cmd"); }
inline QString crcCalc() { return QStringLiteral("crcCalc"); }
inline QString crcCalcText() { return QStringLiteral("crcCalcText"); }
inline QString crcIn() { return QStringLiteral("crcIn"); }
inline QString crcInText() { return QStringLiteral("crcInText"); }
inline QString crcOk() { return QStringLiteral("crcOk"); }
inline QString fields() { return QStringLiteral("fields"); }
inline QString length() { return QStringLiteral("length"); }
inline QString rawHex() { return QStringLiteral("rawHex"); }
inline QString structName() { return QStringLiteral("structName"); }
// Set by a holder of the map that knows when the frame came in, not by the link.
inline QString timeText() { return QStringLiteral("timeText"); }

// Indexed by FrameKey.
inline QStringList frameKeys()
{
    return {cmd(), crcCalc(), crcCalcText(), crcIn(), crcInText(), crcOk(), fields(), length(), rawHex(), structName()};
}

// The keys of one field row.
inline QString rowName() { return QStringLiteral("name"); }
inline QString rowType() { return QStringLiteral("type"); }
inline QString rowValue() { return QStringLiteral("value"); }
inline QString rowNote() { return QStringLiteral("note"); }

} // namespace uwb::infokey
