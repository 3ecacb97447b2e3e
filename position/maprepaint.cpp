#include "position/maprepaint.h"

#include "position/mapstrips.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPen>
#include <QTransform>

#include <cmath>

namespace {
// What the view adds round every item's box for anti-aliasing, and a pixel of rounding.
constexpr int kAntialiasMargin = 2;
constexpr double kHalfDiagonal = 0.70710678118654752;
constexpr double kTileDevicePixels = 24;
constexpr double kPlainBoxDevicePixels = 1200000;
// Strokes under a region of several rectangles are clipped span by span through the painter's
// general path (the grid's picture is copied rectangle by rectangle, plainly); the box wins while
// it is less than this many times the region's area.
constexpr qint64 kRegionPixelCost = 8;
} // namespace

MapRepaint::MapRepaint(QGraphicsView *view)
    : m_view(view)
{
    if (m_view)
        m_view->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
}

bool MapRepaint::Footprint::operator==(const Footprint &o) const
{
    // Two hidden footprints are equal whatever else they hold, so moving a hidden item repaints
    // nothing.
    if (shown != o.shown)
        return false;
    if (!shown)
        return true;
    return isLine == o.isLine && cosmetic == o.cosmetic && penWidth == o.penWidth && line == o.line && box == o.box
           && text == o.text;
}

MapRepaint::Footprint MapRepaint::footprintOf(const QGraphicsItem *item)
{
    Footprint f;
    f.shown = item->isVisible();
    if (!f.shown)
        return f;
    if (const auto *line = qgraphicsitem_cast<const QGraphicsLineItem *>(item)) {
        f.isLine = true;
        const QPen pen = line->pen();
        f.cosmetic = pen.isCosmetic();
        f.penWidth = pen.style() == Qt::NoPen ? 0.0 : pen.widthF();
        const QTransform toScene = line->sceneTransform();
        // Endpoints are compared in scene coordinates, so a line also counts as moved when only
        // its position or a parent's changes.
        f.line = QLineF(toScene.map(line->line().p1()), toScene.map(line->line().p2()));
        return f;
    }
    f.box = item->sceneBoundingRect();
    // A new text can leave the box the same size, so the text itself is compared too.
    if (const auto *text = qgraphicsitem_cast<const QGraphicsTextItem *>(item))
        f.text = text->toPlainText();
    return f;
}

void MapRepaint::addFootprint(uwb::TileMask &mask, const Footprint &footprint, const QTransform &toViewport) const
{
    if (!footprint.shown)
        return;
    if (!footprint.isLine) {
        mask.add(toViewport.mapRect(footprint.box).toAlignedRect().adjusted(-kAntialiasMargin, -kAntialiasMargin,
                                                                            kAntialiasMargin, kAntialiasMargin));
        return;
    }
    // A stroke reaches half its width from the line, a square cap's corner half a diagonal.
    const double scale = footprint.cosmetic ? 1.0 : std::sqrt(std::abs(toViewport.determinant()));
    // A cosmetic pen keeps its width at any zoom; others scale. At 2x zoom the determinant is 4
    // and the scale 2, so a pen of 3 covers 6 pixels and reaches 6 * 0.707 + 2, about 6.2, from
    // the line. Thinner strokes count as one pixel.
    const double width = qMax(footprint.penWidth * scale, 1.0);
    const double reach = width * kHalfDiagonal + kAntialiasMargin;
    const QVector<QRect> strip =
        uwb::segmentStripRects(toViewport.map(footprint.line.p1()), toViewport.map(footprint.line.p2()), reach);
    for (const QRect &box : strip)
        mask.add(box);
}

int MapRepaint::minRepaintIntervalMs(int floorMs) const
{
    if (!m_view)
        return floorMs;
    const QWidget *viewport = m_view->viewport();
    const qreal ratio = viewport->devicePixelRatioF();
    const double pixels = double(viewport->width()) * viewport->height() * ratio * ratio;
    // A 2000 x 1000 viewport at ratio 1 has 2 million pixels and gives 100 ms; at a quarter of
    // that the result is 25 ms, and a floor of 50 wins.
    return qMax(floorMs, int(std::ceil(pixels * 1000.0 / kPixelsPerSecond)));
}

void MapRepaint::sync()
{
    if (!m_view || !m_view->scene())
        return;
    const QTransform toViewport = m_view->viewportTransform();
    QWidget *viewport = m_view->viewport();
    // Tiles of about 24 device pixels: small enough to follow a line, few enough to unite cheaply.
    const qreal ratio = viewport->devicePixelRatioF();
    uwb::TileMask dirty(viewport->size(), qMax(4, qRound(kTileDevicePixels / ratio)));
    QHash<const QGraphicsItem *, Footprint> now;
    const QList<QGraphicsItem *> items = m_view->scene()->items();
    now.reserve(items.size());
    for (const QGraphicsItem *item : items) {
        const Footprint footprint = footprintOf(item);
        const auto before = m_footprints.constFind(item);
        if (before == m_footprints.constEnd() || !(*before == footprint)) {
            if (before != m_footprints.constEnd())
                addFootprint(dirty, *before, toViewport);
            addFootprint(dirty, footprint, toViewport);
        }
        now.insert(item, footprint);
    }
    // Items taken out of the scene leave where they were.
    for (auto it = m_footprints.cbegin(); it != m_footprints.cend(); ++it) {
        if (!now.contains(it.key()))
            addFootprint(dirty, it.value(), toViewport);
    }
    m_footprints.swap(now);
    m_last = QRegion();
    if (dirty.isEmpty())
        return;
    const QVector<QRect> rects = dirty.rects();
    m_last.setRects(rects.constData(), int(rects.size()));
    // A region of many rectangles clips every stroke span by span; where
    // its box costs fewer than kRegionPixelCost times its pixels, the box is cheaper to paint.
    const QRect box = m_last.boundingRect();
    qint64 area = 0;
    for (const QRect &r : rects)
        area += qint64(r.width()) * r.height();
    const qint64 boxArea = qint64(box.width()) * box.height();
    if (boxArea * ratio * ratio <= kPlainBoxDevicePixels || boxArea <= kRegionPixelCost * area)
        m_last = box;
    viewport->update(m_last);
}
