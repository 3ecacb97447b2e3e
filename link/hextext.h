#pragma once

// Hexadecimal texts of the inspection rows and frame dumps, built without temporary strings:
// they run for every received frame.

#include <QString>
#include <QtGlobal>

namespace uwb {
namespace hextext {

inline QChar digit(unsigned v) { return QLatin1Char("0123456789ABCDEF"[v & 0xF]); }

// `digits` upper-case hex digits of `value`, zero-padded.
inline void appendHex(QString &out, quint32 value, int digits)
{
    const qsizetype at = out.size();
    out.resize(at + digits);
    QChar *c = out.data() + at;
    for (int i = digits - 1; i >= 0; --i)
        *c++ = digit(value >> (4 * i));
}

// Bytes [from, from + count) of data as upper-case pairs, separated by `sep` unless it is 0;
// bytes whose index lies in [maskFrom, maskTo) read "**". Written straight into the string's
// storage: a frame dump is a few hundred characters for every received frame.
inline void appendBytes(QString &out, const char *data, int from, int count, char sep,
                        int maskFrom = -1, int maskTo = -1)
{
    if (count <= 0)
        return;
    const qsizetype at = out.size();
    out.resize(at + count * (sep ? 3 : 2) - (sep ? 1 : 0));
    QChar *c = out.data() + at;
    for (int i = from; i < from + count; ++i) {
        if (sep && i > from)
            *c++ = QLatin1Char(sep);
        if (i >= maskFrom && i < maskTo) {
            *c++ = QLatin1Char('*');
            *c++ = QLatin1Char('*');
        } else {
            const quint8 b = static_cast<quint8>(data[i]);
            *c++ = digit(b >> 4);
            *c++ = digit(b);
        }
    }
}

} // namespace hextext
} // namespace uwb
