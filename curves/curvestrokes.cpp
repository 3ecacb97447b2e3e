#include "curves/curvestrokes.h"

#include "curves/crispbars.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace uwb {
namespace {
// Beyond this many rectangles per bar on average the union is written pixel by pixel.
constexpr int kMaxRectsPerBar = 4;

// Writes the bars' union straight into the image the painter paints on (a widget's backing
// store, or the image of a render()), which costs only the covered pixels. Only for an opaque
// colour on a 32-bit image seen through a translation and scale, without a clip of the
// caller's, and a system clip of at most one rectangle (the pixels outside it are not ours);
// or, for a caller clipped to one rectangle that lies inside the system clip, within
// `deviceClip`, that rectangle in device pixels. The bars are mapped to device pixels first, so
// a scaled screen gets its own finer edges.
bool paintIntoRasterImage(QPainter &painter, const QVector<QRectF> &bars, const QColor &colour, const QRect &deviceClip)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || colour.alpha() != 255
        || (painter.hasClipping() && deviceClip.isNull()))
        return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0))
        return false;
    QRect allowed = image->rect();
    const QRegion system = engine->systemClip();
    if (!deviceClip.isNull()) {
        allowed &= deviceClip;
    } else if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return false;
        allowed &= system.boundingRect();
    }
    if (allowed.isEmpty())
        return true;
    QVector<QRectF> deviceBars;
    deviceBars.reserve(bars.size());
    for (const QRectF &bar : bars)
        deviceBars.append(t.mapRect(bar));
    const qsizetype stride = image->bytesPerLine() / 4;
    auto *pixels = reinterpret_cast<quint32 *>(image->bits()) + qsizetype(allowed.top()) * stride + allowed.left();
    crispBarPaint(deviceBars, pixels, stride, allowed, colour.rgba());
    return true;
}

// The same union written into a transparent image of its bounding box, then drawn.
void paintThroughLayer(QPainter &painter, const QVector<QRectF> &bars, const QColor &colour, QImage *scratch)
{
    const QRect box = crispBarBounds(bars);
    if (box.isEmpty())
        return;
    QImage own;
    QImage &layer = scratch ? *scratch : own;
    // Kept from one paint to the next: a fresh image of a 4K plot costs its page faults.
    if (layer.width() < box.width() || layer.height() < box.height() || layer.format() != QImage::Format_ARGB32_Premultiplied)
        layer = QImage(box.size().expandedTo(layer.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y)
        std::fill_n(reinterpret_cast<quint32 *>(layer.scanLine(y)), box.width(), 0u);
    crispBarPaint(bars, reinterpret_cast<quint32 *>(layer.bits()), layer.bytesPerLine() / 4, box,
                  qPremultiply(colour.rgba()));
    painter.drawImage(box.topLeft(), layer, QRect(QPoint(0, 0), box.size()));
}
} // namespace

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

void drawCurveStrokes(QPainter &painter, const CurveStrokes &strokes, const QColor &colour, qreal penWidth,
                      QImage *scratch, const QRect &deviceClip)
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
        // Where the union breaks into too many rectangles, its pixels are written row by row.
        // Both in device pixels where the painter only scales, so the two ways give the same
        // edges on a scaled screen and a part of the curve drawn on its own matches the whole.
        const QTransform device = painter.deviceTransform();
        const bool scaleOnly = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
        QVector<QRectF> deviceBars;
        if (scaleOnly) {
            deviceBars.reserve(strokes.bars.size());
            for (const QRectF &bar : strokes.bars)
                deviceBars.append(device.mapRect(bar));
        }
        const QVector<QRect> rects = crispBarFill(scaleOnly ? deviceBars : strokes.bars,
                                                  kMaxRectsPerBar * int(strokes.bars.size()) + 64);
        if (!rects.isEmpty()) {
            if (scaleOnly) {
                // A world transform that undoes the painter's own base mapping draws in device pixels.
                const QTransform base = painter.worldTransform().inverted() * device;
                painter.setWorldTransform(base.inverted());
            }
            painter.drawRects(rects);
        } else if (!paintIntoRasterImage(painter, strokes.bars, colour, deviceClip))
            paintThroughLayer(painter, strokes.bars, colour, scratch);
    }
    painter.restore();
}

} // namespace uwb
