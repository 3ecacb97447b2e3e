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
    int width = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= advances.size() || c.category() == QChar::Mark_NonSpacing)
            return -1;
        qint16 &advance = advances[code];
        if (advance < 0)
            advance = static_cast<qint16>(std::ceil(qMax<qreal>(0, metrics.horizontalAdvance(c))) + 1);
        width += advance;
    }
    return width;
}
