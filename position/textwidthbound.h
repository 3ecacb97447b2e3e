#pragma once

#include <QFont>
#include <QString>

#include <array>

// An upper bound of a short text's width in a font, from cached advances of single characters, so
// that a text that surely fits its place needs no shaping. Each character counts its advance
// rounded up plus one pixel, more than kerning or rounding in the shaped text can add.
class TextWidthBound
{
public:
    // -1 when the text has a character outside Latin-1 (measure it exactly instead).
    int bound(const QFont &font, const QString &text);

private:
    QFont cachedFont;
    bool cacheValid = false;
    std::array<qint16, 256> advances{};
};
