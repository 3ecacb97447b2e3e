/*
 * Reads numbers from a span of characters without making a string of it first. Both readers trim
 * the span, map characters to ASCII as they go and build an unsigned magnitude that is checked
 * against the limit for its sign before it is converted. They return false for a cell that is
 * empty or holds something extra, and write *value just on success, so a caller must test the
 * result before using it.
 */
#pragma once

// The cell readers of the recording loader, shared by its fast path (bytes of a plain-ASCII line)
// and its general path (fields of splitCsvLine): one implementation for both kinds of character.

#include <QChar>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace uwb {
namespace cells {

inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool isSpaceChar(char c) { return isAsciiSpace(c); }
inline bool isSpaceChar(QChar c) { return c.isSpace(); }
inline char toAscii(char c) { return c; }
// A non-ASCII character becomes '\0', which matches no digit, sign or point, so a cell that still
// holds one after trimming fails instead of being misread.
inline char toAscii(QChar c) { return c.unicode() < 128 ? char(c.unicode()) : '\0'; }

template <typename Ch>
Q_ALWAYS_INLINE void trimSpan(const Ch *&p, qsizetype &n)
{
    while (n > 0 && isSpaceChar(p[0])) {
        ++p;
        --n;
    }
    while (n > 0 && isSpaceChar(p[n - 1]))
        --n;
}

inline int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Above the largest base, 16, so the `d >= base` test rejects the character.
    return 99;
}

template <typename Ch>
inline bool integerChars(const Ch *p, qsizetype n, qint64 *value)
{
    trimSpan(p, n);
    bool negative = false;
    if (n > 0 && toAscii(p[0]) == '-') {
        negative = true;
        ++p;
        --n;
    }
    unsigned base = 10;
    if (n >= 2 && toAscii(p[0]) == '0' && (toAscii(p[1]) == 'x' || toAscii(p[1]) == 'X')) {
        base = 16;
        p += 2;
        n -= 2;
    } else if (n >= 2 && toAscii(p[0]) == '0') {
        // Reached by "010", which gives 8, and by "08", which fails on its last digit; a lone "0"
        // is too short for this branch and stays decimal.
        base = 8;
        ++p;
        --n;
    }
    if (n <= 0)
        return false;
    quint64 magnitude = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned d = unsigned(digitValue(toAscii(p[i])));
        if (d >= base)
            return false;
        // Tested before multiplying, since an unsigned product would wrap unnoticed.
        if (magnitude > (std::numeric_limits<quint64>::max() - d) / base)
            return false;
        magnitude = magnitude * base + d;
    }
    // The negative side reaches one further: 9223372036854775808 fits just with a minus sign.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    *value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

template <typename Ch>
inline bool decimalX100Chars(const Ch *p, qsizetype n, qint32 *value)
{
    trimSpan(p, n);
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (toAscii(p[i]) == '-' || toAscii(p[i]) == '+')) {
        negative = toAscii(p[i]) == '-';
        ++i;
    }
    QVarLengthArray<char, 48> digits;
    qsizetype pointAt = -1;
    for (; i < n; ++i) {
        const char c = toAscii(p[i]);
        if (c >= '0' && c <= '9')
            digits.append(c);
        else if (c == '.' && pointAt < 0)
            pointAt = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return false;
    if (pointAt < 0)
        pointAt = digits.size();
    qint64 exponent = 0;
    if (i < n && (toAscii(p[i]) == 'e' || toAscii(p[i]) == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (toAscii(p[i]) == '-' || toAscii(p[i]) == '+')) {
            expNegative = toAscii(p[i]) == '-';
            ++i;
        }
        const qsizetype expStart = i;
        // Capped so that a long run of exponent digits cannot overflow the counter.
        for (; i < n && toAscii(p[i]) >= '0' && toAscii(p[i]) <= '9'; ++i)
            exponent = std::min<qint64>(exponent * 10 + (toAscii(p[i]) - '0'), 1000000);
        if (i == expStart)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // The digits before this index are the whole hundredths; the digit at it decides the rounding.
    const qint64 cut = qint64(pointAt) + 2 + exponent;
    // For 12.345 the digits are 12345 and pointAt is 2, so cut is 4: the loop builds 1234 and the
    // 5 at index 4 rounds it up to 1235. For 1.5e1 cut is 4 as well, past the two digits, so zeros
    // fill in and give 1500.
    quint64 magnitude = 0;
    const quint64 limit = quint64(std::numeric_limits<qint32>::max()) + (negative ? 1 : 0);
    for (qint64 k = 0; k < cut; ++k) {
        const int d = k < digits.size() ? digits[k] - '0' : 0;
        if (magnitude == 0 && d == 0) {
            if (k >= digits.size())
                break; // only zeros from here on
            continue;
        }
        magnitude = magnitude * 10 + unsigned(d);
        if (magnitude > limit)
            return false;
    }
    if (cut >= 0 && cut < digits.size() && digits[cut] >= '5')
        ++magnitude;
    // Checked again because rounding up can step past the limit.
    if (magnitude > limit)
        return false;
    *value = negative ? qint32(-qint64(magnitude)) : qint32(magnitude);
    return true;
}


} // namespace cells
} // namespace uwb
