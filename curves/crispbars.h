#pragma once

// The crisp bars of a dense curve (see curvestrokes.h) as few rectangles. Each bar is a pen-wide
// column span, and neighbouring bars overlap by a pixel column; filled one by one, a window of
// tall bars costs a fill call per bar and scan line. The same pixels are covered by the union's
// horizontal runs, merged across scan lines where the runs do not change: a band of bars becomes
// a handful of wide rectangles.

#include <QRect>
#include <QRectF>
#include <QVector>

namespace uwb {

// The pixels an aliased fill of `bar` covers: those whose centres lie inside, a centre on the
// left or top edge left out, one on the right or bottom edge taken in.
QRect crispBarPixels(const QRectF &bar);

// Rectangles that cover exactly the union of crispBarPixels of every bar, none overlapping
// another, top to bottom and left to right. With maxRects >= 0, none (an empty list) when more
// would be needed: a zigzag's rows differ from each other and are full of gaps, so its union
// can take hundreds of rectangles per row.
QVector<QRect> crispBarFill(const QVector<QRectF> &bars, int maxRects = -1);

// The bounding box of the bars' pixels.
QRect crispBarBounds(const QVector<QRectF> &bars);

// Writes `value` into every pixel of the same union that lies in `target`: `pixels` holds
// target's top-left pixel, rows `stride` pixels apart. Costs the rows and runs, whatever their
// number.
void crispBarPaint(const QVector<QRectF> &bars, quint32 *pixels, qsizetype stride, const QRect &target, quint32 value);

} // namespace uwb
