#pragma once

// How the plot strokes its curve. Where consecutive points lie less than a pixel apart across
// (a window denser than the plot's columns), their anti-aliased strokes pile up inside one
// column; they are drawn instead as one crisp vertical bar per column over the same span, the
// pen's width wide. Steep segments (more than kSteepSlope pixels down per pixel across, as
// when the curve jumps between peers) become such bars too, one per column they cross: an
// anti-aliased stroke costs its length, which a zigzag over the plot's height makes hundreds
// of times the plot's width. What stays an anti-aliased line is at most about 2.2 times the
// width long, so the work of a frame follows the plot's width, whatever the data. The picture
// stays within one pixel of stroking every segment.

#include <QPainterPath>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QVector>

class QColor;
class QImage;
class QPainter;

namespace uwb {

constexpr qreal kSteepSlope = 2;

struct CurveStrokes
{
    QPainterPath path;     // the segments at least a pixel wide, anti-aliased
    QVector<QRectF> bars;  // one per pixel column holding narrower segments, crisp
};

// Splits the polyline through `points` (in drawing order) for a pen `penWidth` wide.
CurveStrokes curveStrokes(const QVector<QPointF> &points, qreal penWidth);

// Draws them in `colour` with a solid pen `penWidth` wide; the painter's hints are restored.
// The bars are filled as whole pixels (crispBarPixels), merged into runs (crispBarFill).
// A union of bars too ragged for few rectangles is written into `scratch` (kept by the caller
// from one paint to the next, or a temporary image when null) and drawn from there. A painter
// the caller clipped to one rectangle inside the paint's own area names it in `deviceClip`
// (device pixels), so the bars can still be written straight into its image.
void drawCurveStrokes(QPainter &painter, const CurveStrokes &strokes, const QColor &colour, qreal penWidth,
                      QImage *scratch = nullptr, const QRect &deviceClip = QRect());

} // namespace uwb
