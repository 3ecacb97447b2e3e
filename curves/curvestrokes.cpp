#include "curves/curvestrokes.h"

#include "curves/crispbars.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace uwb {

CurveStrokes curveStrokes(const QVector<QPointF> &points, qreal penWidth)
{
    CurveStrokes out;
    if (points.isEmpty())
        return out;
    const qreal half = penWidth / 2;
    bool pathOpen = false;
    qint64 barColumn = 0;
    qreal barTop = 0, barBottom = 0;
    bool barOpen = false;
    const auto closeBar = [&] {
        if (!barOpen)
            return;
        // The square cap of a stroked segment reaches half the pen beyond both ends.
        out.bars.append(QRectF(qreal(barColumn) + 0.5 - half, barTop - half, penWidth, barBottom - barTop + penWidth));
        barOpen = false;
    };
    // Adds the vertical span y0 … y1 to the bar of `column`.
    const auto addToBar = [&](qint64 column, qreal y0, qreal y1) {
        if (barOpen && column != barColumn)
            closeBar();
        if (!barOpen) {
            barOpen = true;
            barColumn = column;
            barTop = std::min(y0, y1);
            barBottom = std::max(y0, y1);
        } else {
            barTop = std::min({barTop, y0, y1});
            barBottom = std::max({barBottom, y0, y1});
        }
    };
    if (points.size() == 1) {
        out.path.moveTo(points.first());
        return out;
    }
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF &a = points.at(i - 1);
        const QPointF &b = points.at(i);
        const qreal dx = b.x() - a.x();
        const qreal dy = b.y() - a.y();
        if (std::abs(dx) < 1.0) {
            // Narrower than a pixel: it joins the bar of the pixel column where it starts.
            addToBar(qint64(std::floor(a.x())), a.y(), b.y());
            pathOpen = false;
            continue;
        }
        if (std::abs(dy) > kSteepSlope * std::abs(dx)) {
            // Steep: its piece in each pixel column it crosses is part of that column's bar.
            // Stroking it would cost its whole length; the bars cost one per column.
            const QPointF &left = dx > 0 ? a : b;
            const QPointF &right = dx > 0 ? b : a;
            const qreal slope = (right.y() - left.y()) / (right.x() - left.x());
            const qint64 first = qint64(std::floor(left.x()));
            const qint64 last = qint64(std::floor(right.x()));
            for (qint64 column = first; column <= last; ++column) {
                const qreal x0 = std::max(qreal(column), left.x());
                const qreal x1 = std::min(qreal(column + 1), right.x());
                addToBar(column, left.y() + (x0 - left.x()) * slope, left.y() + (x1 - left.x()) * slope);
            }
            pathOpen = false;
            continue;
        }
        closeBar();
        if (!pathOpen) {
            out.path.moveTo(a);
            pathOpen = true;
        }
        out.path.lineTo(b);
    }
    closeBar();
    return out;
}

void drawCurveStrokes(QPainter &painter, const CurveStrokes &strokes, const QColor &colour, qreal penWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokes.path);
    if (!strokes.bars.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Whole pixels, merged into runs: the fill then costs a call per run, not per bar and row.
        painter.drawRects(crispBarFill(strokes.bars));
    }
    painter.restore();
}

} // namespace uwb
