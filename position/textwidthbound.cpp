#include "position/textwidthbound.h"

#include <QFontMetricsF>

#include <cmath>

int TextWidthBound::bound(const QFont &font, const QString &text)
{
    if (!cacheValid || !(cachedFont == font)) {
        cachedFont = font;
        cacheValid = true;
        advances.fill(-1);
    }
    const QFontMetricsF metrics(cachedFont);
    qreal width = 1.0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= advances.size() || c.category() == QChar::Mark_NonSpacing)
            return -1;
        qreal &advance = advances[code];
        if (advance < 0)
            advance = qMax<qreal>(0, metrics.horizontalAdvance(c)) + 0.5;
        width += advance;
    }
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(width));
}
