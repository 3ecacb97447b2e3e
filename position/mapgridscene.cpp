#include "position/mapgridscene.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>

namespace {
constexpr int kGridExtent = 200;
constexpr int kGridStep = 20;
constexpr int kAxisExtent = 210;
} // namespace

MapGridScene::MapGridScene(QObject *parent)
    : QGraphicsScene(parent)
    , m_lines(gridLines())
{
}

QList<MapGridScene::GridLine> MapGridScene::gridLines()
{
    QList<GridLine> out;
    const QPen gridPen(QColor(220, 220, 220));
    for (int v = -kGridExtent; v <= kGridExtent; v += kGridStep) {
        out.append({QLineF(v, -kGridExtent, v, kGridExtent), gridPen});
        out.append({QLineF(-kGridExtent, v, kGridExtent, v), gridPen});
    }
    const QPen axisPen(QColor(80, 80, 80), 2, Qt::SolidLine);
    out.append({QLineF(-kAxisExtent, 0, kAxisExtent, 0), axisPen});
    out.append({QLineF(0, -kAxisExtent, 0, kAxisExtent), axisPen});
    return out;
}

void MapGridScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    // A view's background cache is painted without the view's render hints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The view's cache paints its exposed part under a clip. When that is the whole pixmap the
    // clip changes nothing but how thin lines are stepped; without it they come out exactly as
    // lines stroked straight onto the view.
    if (painter->hasClipping() && painter->device() && painter->clipRegion().rectCount() == 1) {
        const QRectF device(0, 0, painter->device()->width(), painter->device()->height());
        if (painter->transform().mapRect(painter->clipBoundingRect()).adjusted(-1, -1, 1, 1).contains(device))
            painter->setClipping(false);
    }
    for (const GridLine &grid : m_lines) {
        painter->setPen(grid.pen);
        painter->drawLine(grid.line);
    }
    painter->restore();
}
