#pragma once

// Where a thin straight stroke can touch pixels, as a few small boxes along it instead of one box
// round the whole of it: a long diagonal line's box is most of the map, its strip a sliver.

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QVector>

namespace uwb {

// Boxes (device pixels) that together hold every point within `reach` of the segment a–b. The
// segment is cut into pieces as long as keeps the boxes' total area near its least: one piece for
// a line along an axis, pieces about 2 × reach / sqrt(|cos · sin|) long for a slanted one.
QVector<QRect> segmentStripRects(const QPointF &a, const QPointF &b, double reach);

} // namespace uwb

namespace uwb {

// Boxes gathered on a grid of square tiles, so that many overlapping boxes make one region at
// the cost of the tiles they touch: united one by one they cost each other's rectangles.
class TileMask
{
public:
    // `area`: the rectangle (0, 0) … size covered; boxes outside it are cut off.
    TileMask(const QSize &area, int tile);

    void add(const QRect &box);
    bool isEmpty() const { return m_empty; }
    // The marked tiles as y-x banded rectangles (sorted by top, then left; rows with the same runs
    // joined), cut to the area: ready for QRegion::setRects.
    QVector<QRect> rects() const;

private:
    QSize m_area;
    int m_tile = 1;
    int m_columns = 0;
    int m_rows = 0;
    QVector<quint8> m_marks;
    bool m_empty = true;
};

} // namespace uwb
