/*
 * Sums character widths kept in a table for one font at a time, measuring each character when it
 * is first met.
 */
#include "position/textwidthbound.h"

#include <QFontMetricsF>

#include <cmath>

int TextWidthBound::bound(const QFont &font, const QString &text)
{
    if (!m_cacheValid || !(m_cachedFont == font)) {
        m_cachedFont = font;
        m_cacheValid = true;
        // -1 marks a width not measured yet; measured ones are at least 0.5.
        m_advances.fill(-1);
    }
    const QFontMetricsF metrics(m_cachedFont);
    qreal width = 1.0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= m_advances.size() || c.category() == QChar::Mark_NonSpacing)
            return -1;
        qreal &advance = m_advances[code];
        if (advance < 0)
            advance = qMax<qreal>(0, metrics.horizontalAdvance(c)) + 0.5;
        width += advance;
    }
    // Two characters of 6.2 pixels give 1 + 6.7 + 6.7 = 14.4, returned as 15.
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(width));
}
