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
    if (points.size() == 1) {
        out.path.moveTo(points.first());
        return out;
    }
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF &a = points.at(i - 1);
        const QPointF &b = points.at(i);
        if (std::abs(b.x() - a.x()) < 1.0) {
            // Narrower than a pixel: it joins the bar of the pixel column where it starts.
            const qint64 column = qint64(std::floor(a.x()));
            if (barOpen && column != barColumn)
                closeBar();
            if (!barOpen) {
                barOpen = true;
                barColumn = column;
                barTop = std::min(a.y(), b.y());
                barBottom = std::max(a.y(), b.y());
            } else {
                barTop = std::min({barTop, a.y(), b.y()});
                barBottom = std::max({barBottom, a.y(), b.y()});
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
