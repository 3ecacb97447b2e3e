/*
 * Translates between protocol codes and form texts, reads numbers out of table cells and works out
 * which frequencies a role may select. The functions keep no state. The frequency rules build on
 * each other: maximumFrequencyHz sets the limit, frequencyLimit adds what frequencyTooltip needs,
 * and frequencyWithinLimit turns a limit into a selection.
 */
#include "config/configtext.h"

#include "link/radiocodes.h"

#include <cmath>

namespace uwb::config {

DataRateTexts dataRateTexts(int value)
{
    struct Row { const char *prf; const char *rate; };
    // The index is the dataRate code, so rows must not be reordered. "27 Mbps" stands at 7, 11 and
    // 16, which is why a rate text alone does not give back the original code.
    static constexpr Row rows[] = {
        {"4 MHz", "110 Kbps"},  {"4 MHz", "850 Kbps"},  {"4 MHz", "1.7 Mbps"},  {"4 MHz", "6.8 Mbps"},
        {"16 MHz", "110 Kbps"}, {"16 MHz", "850 Kbps"}, {"16 MHz", "6.8 Mbps"}, {"16 MHz", "27 Mbps"},
        {"64 MHz", "110 Kbps"}, {"64 MHz", "850 Kbps"}, {"64 MHz", "6.8 Mbps"}, {"64 MHz", "27 Mbps"},
        {"BPRF", "6.8 Mbps (PHR 850K)"}, {"BPRF", "6.8 Mbps"}, {"HPRF", "6.8 Mbps"}, {"HPRF", "7.8 Mbps"},
        {"HPRF", "27 Mbps"}, {"HPRF", "31 Mbps"}, {"BPRF", "850 Kbps"}, {"BPRF", "110 Kbps"},
    };
    if (value < 0 || value >= int(std::size(rows)))
        return {};
    return {QString::fromLatin1(rows[value].prf), QString::fromLatin1(rows[value].rate)};
}

int dataRateEnum(const QString &rateText)
{
    return dataRateCodeForText(rateText);
}

QString preambleLengthText(int value)
{
    const int symbols = preambleLengthSymbols(value);
    return QString::number(symbols < 0 ? 128 : symbols);
}

int preambleLengthEnum(const QString &text)
{
    bool ok = false;
    const int code = preambleLengthCode(text.trimmed().toInt(&ok, 10));
    // ok is tested too, because a failed toInt yields 0, which would be looked up like a real
    // length.
    return ok && code >= 0 ? code : 4;
}

bool parseCStyleInt(const QString &text, qint32 *value)
{
    // Base 0 reads 0x/0X as hexadecimal and a leading 0 as octal, as C does; Qt would also
    // read 0b as binary, which C does not.
    QStringView digits(text);
    // The sign is skipped for the prefix test only, so "-0b1" is refused as well; the conversion
    // below reads the full text.
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        digits = digits.mid(1);
    if (digits.startsWith(QLatin1String("0b"), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    const int v = text.toInt(&ok, 0);
    // On failure the caller's value stays untouched.
    if (ok)
        *value = v;
    return ok;
}

int parseCellInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    qint32 value = 0;
    if (parseCStyleInt(trimmed, &value))
        return value;
    bool ok = false;
    // Catches decimals that look like bad octal: "08" fails above and gives 8 here, while "010"
    // has already been read as octal 8.
    value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

QString macCellText(quint32 value)
{
    return QStringLiteral("0x%1").arg(value & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

quint32 intervalMsForHz(int hz)
{
    if (hz <= 0)
        return 0;
    // 30 Hz gives 33.3, so 33 ms; 80 Hz gives 12.5, so 13 ms.
    return static_cast<quint32>(std::lround(1000.0 / hz));
}

QString frequencyItemText(int hz)
{
    return QStringLiteral("%1 Hz").arg(hz);
}

int maximumFrequencyHz(int role, int maxRespNumber)
{
    if (role != 1 || maxRespNumber <= 1)
        return 100;
    if (maxRespNumber == 2)
        return 60;
    if (maxRespNumber <= 4)
        return 40;
    return 30;
}

FrequencyLimit frequencyLimit(int role, int maxRespNumber)
{
    FrequencyLimit limit;
    if (maxRespNumber <= 1) {
        // A tag with one responder counts as limited although its maximum is the full 100, because
        // frequencyTooltip picks the device wording by this flag.
        limit.limited = role == 1;
        limit.deviceCount = 1;
        limit.maximumHz = 100;
    } else if (role == 1) {
        limit.limited = true;
        limit.deviceCount = maxRespNumber;
        limit.maximumHz = maximumFrequencyHz(role, maxRespNumber);
    } else {
        limit.limited = false;
        limit.deviceCount = maxRespNumber;
        limit.maximumHz = 100;
    }
    return limit;
}

QString frequencyTooltip(const FrequencyLimit &limit)
{
    if (!limit.limited)
        return QStringLiteral("RESP anchor: all communication frequencies are available（基站：全部通讯频率可选）");
    if (limit.deviceCount == 1)
        return QStringLiteral("1 device: all communication frequencies are available（单设备：全部通讯频率可选）");
    return QStringLiteral("%1 devices: maximum %2 Hz（%1 台设备：最高 %2 Hz）").arg(limit.deviceCount).arg(limit.maximumHz);
}

int frequencyWithinLimit(int rememberedHz, int maximumHz)
{
    // Starting at the lowest entry gives a valid choice even for a maximum below 10. The list must
    // ascend for the last fit to be the highest: 80 remembered with a maximum of 60 gives 60.
    int highest = kFrequenciesHz[0];
    for (int hz : kFrequenciesHz) {
        if (hz == rememberedHz && hz <= maximumHz)
            return hz;
        if (hz <= maximumHz)
            highest = hz;
    }
    return highest;
}

QString roleSummaryText(int deviceType)
{
    if (deviceType == 1)
        return QStringLiteral("INIT(TAG)（标签）");
    if (deviceType == 0)
        return QStringLiteral("RESP(ANCHOR)（基站）");
    return QStringLiteral("Unknown（未知）");
}

} // namespace uwb::config
