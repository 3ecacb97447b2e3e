#pragma once

#include <QFont>
#include <QString>

#include <array>

// An upper bound of a short text's width in a font, from cached advances of single characters, so
// that a text that surely fits its place needs no shaping. Each character adds half a pixel to
// the sum of the advances, and the sum is rounded up: more than kerning and rounding in the
// shaped text add.
class TextWidthBound
{
public:
    // -1 when the text has a character outside Latin-1 (measure it exactly instead).
    int bound(const QFont &font, const QString &text);

private:
    QFont m_cachedFont;
    bool m_cacheValid = false;
    std::array<qreal, 256> m_advances{};
};
