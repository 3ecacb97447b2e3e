/*
 * Translates preamble lengths and rate texts into the module's numeric codes. Both preamble
 * lookups scan the same table in opposite directions, so a new pair added there serves both.
 */
#include "link/radiocodes.h"

#include <QLatin1String>

namespace uwb {

int preambleLengthCode(int symbols)
{
    for (const PreambleLengthCode &p : kPreambleLengthCodes) {
        if (p.symbols == symbols)
            return p.code;
    }
    return -1;
}

int preambleLengthSymbols(int code)
{
    for (const PreambleLengthCode &p : kPreambleLengthCodes) {
        if (p.code == code)
            return p.symbols;
    }
    return -1;
}

int dataRateCodeForText(const QString &rateText)
{
    // In this order: "850 Kbps" must not be read as another rate.
    struct Rule {
        QLatin1String part;
        int code;
    };
    static constexpr Rule rules[] = {
        {QLatin1String("850"), 18}, {QLatin1String("31"), 17}, {QLatin1String("27"), 16}, {QLatin1String("7.8"), 15}};
    // First hit wins: "7.8 Mbps" passes the first three rules and gives 15, while "6.8 Mbps"
    // matches none and gives 14.
    for (const Rule &r : rules) {
        if (rateText.contains(r.part, Qt::CaseInsensitive))
            return r.code;
    }
    return 14;
}

} // namespace uwb
