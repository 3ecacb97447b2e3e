#pragma once

// Hexadecimal texts of the inspection rows and frame dumps, built without temporary strings:
// they run for every received frame.

#include <QString>
#include <QtGlobal>

#include <cstring>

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

// "0x" and four upper-case digits, as addresses are written in figures and files ("0x2001").
inline QString shortAddressText(quint16 value)
{
    QString out = QStringLiteral("0x");
    appendHex(out, value, 4);
    return out;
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
    const int end = from + count;
    // Three runs: before the masked bytes, the masked bytes, after them.
    const int maskStart = qBound(from, maskFrom, end);
    const int maskEnd = qBound(maskStart, maskTo, end);
    int i = from;
    const auto separate = [&] {
        if (sep && i > from)
            *c++ = separator;
    };
    for (; i < maskStart; ++i) {
        separate();
        std::memcpy(c, kHexPairs.pair[static_cast<quint8>(data[i])], 2 * sizeof(char16_t));
        c += 2;
    }
    for (; i < maskEnd; ++i) {
        separate();
        c[0] = u'*';
        c[1] = u'*';
        c += 2;
    }
    for (; i < end; ++i) {
        separate();
        std::memcpy(c, kHexPairs.pair[static_cast<quint8>(data[i])], 2 * sizeof(char16_t));
        c += 2;
    }
}

} // namespace hextext
} // namespace uwb
