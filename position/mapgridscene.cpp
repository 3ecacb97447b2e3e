#include "position/mapgridscene.h"

#include <QColor>
#include <QEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QWidget>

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

void MapGridScene::setViewport(QWidget *viewport)
{
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = viewport;
    m_picture = QPixmap();
    if (viewport)
        viewport->installEventFilter(this);
}

bool MapGridScene::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the view paints: the region its background is drawn under.
    if (watched == m_viewport && event->type() == QEvent::Paint)
        m_paintRegion = static_cast<QPaintEvent *>(event)->region();
    return QGraphicsScene::eventFilter(watched, event);
}

void MapGridScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!m_viewport || painter->device() != m_viewport.data() || m_paintRegion.isEmpty()) {
        drawGrid(painter, rect);
        return;
    }
    // The picture as the view's own cache was made: the viewport's colour, then the grid under
    // the view's transform.
    const QBrush brush = m_viewport->palette().brush(m_viewport->backgroundRole());
    const qreal ratio = m_viewport->devicePixelRatio();
    const QSize pixels = m_viewport->size() * ratio;
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio
        || m_pictureTransform != painter->worldTransform() || m_pictureBrush != brush)
        buildPicture(painter->worldTransform(), brush, ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    for (const QRect &part : m_paintRegion) {
        painter->setClipRect(part, Qt::ReplaceClip);
        painter->drawPixmap(QPoint(), m_picture);
    }
    painter->restore();
}

void MapGridScene::buildPicture(const QTransform &viewTransform, const QBrush &brush, qreal ratio)
{
    ++m_builds;
    m_pictureTransform = viewTransform;
    m_pictureBrush = brush;
    m_picture = QPixmap(m_viewport->size() * ratio);
    m_picture.setDevicePixelRatio(ratio);
    if (!brush.isOpaque())
        m_picture.fill(Qt::transparent);
    {
        QPainter fill(&m_picture);
        fill.fillRect(0, 0, m_picture.width(), m_picture.height(), brush);
    }
    QPainter painter(&m_picture);
    painter.setClipRegion(QRegion(m_viewport->rect()), Qt::ReplaceClip);
    painter.setTransform(viewTransform);
    drawGrid(&painter, viewTransform.inverted().mapRect(QRectF(m_viewport->rect())));
}

void MapGridScene::drawGrid(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    // A picture of its own is painted without the view's render hints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The picture is painted under a clip of its whole size. That clip changes nothing but how
    // thin lines are stepped; without it they come out exactly as lines stroked straight onto
    // the view.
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
