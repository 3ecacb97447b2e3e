/*
 * Turns received bytes into text for display and logs. After trimming blanks at both ends it walks
 * the rest once and either copies or escapes what stands at each position. sequenceLength decides
 * whether a non-ASCII byte begins a valid character; if not, that single byte is escaped and
 * decoding resumes at the next one, so a damaged sequence does not swallow the text after it.
 */
#include "link/devicetext.h"

namespace uwb {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void appendByteEscape(QString &out, quint8 b)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1String("\\x");
    out += QLatin1Char(digits[b >> 4]);
    out += QLatin1Char(digits[b & 0x0F]);
}

// Length of the well-formed UTF-8 sequence at data[i] (no overlong forms, no surrogates, at
// most U+10FFFF), or 0.
int sequenceLength(const char *data, int i, int end)
{
    const quint8 b0 = quint8(data[i]);
    int n = 0;
    quint8 lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // After 0xE0 a smaller second byte would be overlong; after 0xED a larger one would encode
        // a surrogate.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // 0xF0 0x90 begins at U+10000, and 0xF4 0x8F ends at U+10FFFF.
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as invalid, which also keeps the reads below inside the
    // data.
    if (end - i < n)
        return 0;
    const quint8 b1 = quint8(data[i + 1]);
    if (b1 < lo || b1 > hi)
        return 0;
    for (int k = 2; k < n; ++k) {
        const quint8 b = quint8(data[i + k]);
        if (b < 0x80 || b > 0xBF)
            return 0;
    }
    return n;
}

} // namespace

QString visibleDeviceText(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    int begin = 0;
    int end = int(bytes.size());
    while (begin < end && isBlank(data[begin]))
        ++begin;
    while (end > begin && isBlank(data[end - 1]))
        --end;

    QString out;
    out.reserve(end - begin);
    for (int i = begin; i < end;) {
        const quint8 b = quint8(data[i]);
        if (b < 0x80) {
            if (b == '\r')
                out += QLatin1String("\\r");
            else if (b == '\n')
                out += QLatin1String("\\n");
            else if ((b < 0x20 && b != '\t') || b == 0x7F)
                appendByteEscape(out, b);
            else
                out += QLatin1Char(char(b));
            ++i;
            continue;
        }
        const int n = sequenceLength(data, i, end);
        // For 0xE2 0x82 0x41 this escapes 0xE2, then 0x82, and the A is copied as usual.
        if (n == 0) {
            appendByteEscape(out, b);
            ++i;
            continue;
        }
        const QString ch = QString::fromUtf8(data + i, n);
        // Characters above U+FFFF take two QChars; they get code 0 and are copied unchanged.
        const char32_t code = ch.size() == 1 ? char32_t(ch.at(0).unicode()) : 0;
        if (code >= 0x80 && code <= 0x9F) {
            // C1 controls: 0x9B alone starts a terminal sequence in some terminals.
            for (int k = 0; k < n; ++k)
                appendByteEscape(out, quint8(data[i + k]));
        } else if (code == 0x2028 || code == 0x2029) {
            out += code == 0x2028 ? QLatin1String("\\u2028") : QLatin1String("\\u2029");
        } else {
            out += ch;
        }
        i += n;
    }
    return out;
}

} // namespace uwb
