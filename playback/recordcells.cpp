/*
 * Splits a CSV line into trimmed fields and turns single cells into integers, hundredths and
 * times, lending the number readers in cells:: to callers that hold strings.
 */
#include "playback/recordingloader.h"

#include "playback/recordcells.h"

#include <QDateTime>

namespace uwb {

QStringList splitCsvLine(const QString &text)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote stands for one literal quote, so both characters are
            // consumed here; a quote on its own just toggles the state and is dropped.
            if (inQuotes && i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == QLatin1Char(',') && !inQuotes) {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field.trimmed();
    return fields;
}

bool parseIntegerCell(QStringView text, qint64 *value)
{
    return cells::integerChars(text.data(), text.size(), value);
}

bool parseDecimalX100(QStringView text, qint32 *value)
{
    return cells::decimalX100Chars(text.data(), text.size(), value);
}

qint64 parseTimestampText(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    qsizetype i = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    bool integer = i < t.size();
    // A bare run of digits is taken as milliseconds before the date formats are tried, so "2024"
    // is 2024 ms and not a year. A number too large for qint64 falls through to the date formats.
    for (; integer && i < t.size(); ++i)
        integer = t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9');
    if (integer) {
        bool parsed = false;
        const qint64 ms = t.toLongLong(&parsed, 10);
        if (parsed) {
            *ok = true;
            return ms;
        }
    }
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    *ok = dt.isValid();
    return dt.isValid() ? dt.toMSecsSinceEpoch() : 0;
}

} // namespace uwb
