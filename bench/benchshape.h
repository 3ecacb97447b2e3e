#pragma once

// Window size and data shape options shared by the curve and end-to-end harnesses, so a figure
// can be taken for each window a user might have and each kind of curve the page shows.

#include <QSize>
#include <QString>
#include <QStringList>

namespace bench {

// "1920x1080" -> 1920 × 1080; an empty size when the text is not W x H with both at least 100.
QSize parseWindowSize(const QString &text);

enum class Shape {
    Zigzag, // several peers in turn, as "全部" shows them: one line jumping between their levels
    Dense,  // one peer taking every frame: far more samples than pixel columns
    Single, // several peers, one of them shown
    Flat,   // one peer standing still, read exactly: a straight line
};

// False when `text` names no shape.
bool parseShape(const QString &text, Shape &shape);
QString shapeName(Shape shape);
// The names, for help texts.
QString shapeNames();

// The simulator's arguments for a shape, with the `peers` asked for (zigzag and single).
QStringList simulatorArguments(Shape shape, int peers);

} // namespace bench
