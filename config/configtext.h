#pragma once

// Widget-free rules of the configuration page: the data-rate and preamble-length texts, table
// cell numbers, the communication frequencies and their limit on a tag, and the summary texts.

#include <QString>
#include <QtGlobal>

namespace uwb::config {

// PRF text and rate text of a dataRate code; both empty for codes outside 0…19.
struct DataRateTexts
{
    QString prf;
    QString rate;
};
DataRateTexts dataRateTexts(int value);
// The code for a rate text alone (first match, case-insensitive): 850 → 18, 31 → 17, 27 → 16, 7.8 → 15, else 14.
int dataRateEnum(const QString &rateText);

// "64" for 4, "256" for 7, "1024" for 8, "128" otherwise.
QString preambleLengthText(int value);
// 6 for 128, 7 for 256, 8 for 1024, 4 otherwise (unparsable text included).
int preambleLengthEnum(const QString &text);

// A 32-bit number with C-style base prefixes (0x or 0X hexadecimal, a leading 0 octal, else decimal).
bool parseCStyleInt(const QString &text, qint32 *value);
// A table cell as a number: C-style base prefixes, then plain decimal, else 0.
int parseCellInt(const QString &text);
// "0X" and four upper-case hex digits of the low 16 bits.
QString macCellText(quint32 value);

// The communication frequencies the form offers, in order.
constexpr int kFrequencyCount = 9;
constexpr int kFrequenciesHz[kFrequencyCount] = {10, 20, 30, 40, 50, 60, 70, 80, 100};
constexpr int kDefaultFrequencyHz = 50;
// 1000 / hz rounded half away from zero: the ranging interval in milliseconds.
quint32 intervalMsForHz(int hz);
QString frequencyItemText(int hz);   // "%1 Hz"

// The frequency limit of a module: a tag (role 1) ranging with n > 1 responders may not range
// as fast as one with a single responder.
struct FrequencyLimit
{
    bool limited = false;  // the tooltip speaks of devices, not of an anchor
    int deviceCount = 1;   // n, counted as 1 when at most 1
    int maximumHz = 100;
};
FrequencyLimit frequencyLimit(int role, int maxRespNumber);
// Highest frequency a CommunicationHzModel allows for the role and responder count.
int maximumFrequencyHz(int role, int maxRespNumber);
QString frequencyTooltip(const FrequencyLimit &limit);
// The frequency to select after a limit change: the remembered one when allowed, else the highest allowed.
int frequencyWithinLimit(int rememberedHz, int maximumHz);

// "INIT(TAG)（标签）", "RESP(ANCHOR)（基站）" or "Unknown（未知）".
QString roleSummaryText(int deviceType);

} // namespace uwb::config
