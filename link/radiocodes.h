#pragma once

// The module's codes for a preamble length and a data rate, and the texts the tool reads them
// from. The serial page and the configuration page both turn their combo-box texts into codes
// through these, so the two pages cannot disagree.

#include <QString>

namespace uwb {

struct PreambleLengthCode {
    int symbols; // 64, 128, 256, 1024
    int code;    // nPreambleLen
};
inline constexpr PreambleLengthCode kPreambleLengthCodes[] = {{64, 4}, {128, 6}, {256, 7}, {1024, 8}};

// The code of a preamble length in symbols; -1 for a length the module does not know.
int preambleLengthCode(int symbols);
// The length in symbols of a code; -1 for a code that is no length.
int preambleLengthSymbols(int code);

// The dataRate code for a rate text (first match, case-insensitive): a text containing "850" is
// 18, "31" 17, "27" 16, "7.8" 15; anything else is 14.
int dataRateCodeForText(const QString &rateText);

} // namespace uwb
