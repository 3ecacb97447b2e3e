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

// The two upper-case digits of every byte value.
struct HexPairs {
    char16_t pair[256][2];
    constexpr HexPairs() : pair()
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = char16_t("0123456789ABCDEF"[b >> 4]);
            pair[b][1] = char16_t("0123456789ABCDEF"[b & 0xF]);
        }
    }
};
inline constexpr HexPairs kHexPairs{};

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
    char16_t *c = reinterpret_cast<char16_t *>(out.data() + at);
    const char16_t separator = char16_t(quint8(sep));
    for (int i = from; i < from + count; ++i) {
        if (sep && i > from)
            *c++ = separator;
        if (i >= maskFrom && i < maskTo) {
            c[0] = u'*';
            c[1] = u'*';
        } else {
            const char16_t *p = kHexPairs.pair[static_cast<quint8>(data[i])];
            c[0] = p[0];
            c[1] = p[1];
        }
        c += 2;
    }
}

} // namespace hextext
} // namespace uwb
