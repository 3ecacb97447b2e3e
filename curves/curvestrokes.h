#pragma once

// How the plot strokes its curve. Where consecutive points lie less than a pixel apart across
// (a window denser than the plot's columns), their anti-aliased strokes pile up inside one
// column; they are drawn instead as one crisp vertical bar per column over the same span, the
// pen's width wide. The rest of the curve, and every join wider than a pixel, stays an
// anti-aliased line. The picture stays within one pixel of stroking every segment.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>

class QColor;
class QPainter;

namespace uwb {

struct CurveStrokes
{
    QPainterPath path;     // the segments at least a pixel wide, anti-aliased
    QVector<QRectF> bars;  // one per pixel column holding narrower segments, crisp
};

// Splits the polyline through `points` (in drawing order) for a pen `penWidth` wide.
CurveStrokes curveStrokes(const QVector<QPointF> &points, qreal penWidth);

// Draws them in `colour` with a solid pen `penWidth` wide; the painter's hints are restored.
// The bars are filled as whole pixels (crispBarPixels), merged into runs (crispBarFill).
void drawCurveStrokes(QPainter &painter, const CurveStrokes &strokes, const QColor &colour, qreal penWidth);

} // namespace uwb
