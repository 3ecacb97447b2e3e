#pragma once

#include <QBrush>
#include <QGraphicsScene>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTransform>

class QWidget;

// The position map's scene: grid and axes are its background, drawn once per size and transform
// into a picture of the whole viewport instead of stroking 44 lines at every update. The scene
// keeps that picture itself rather than the view's background cache: the view copies its cache
// under the whole repaint region at once, which for the peers' strips (a region of many
// rectangles) goes pixel by pixel through the painter's general path; here each rectangle of the
// region is copied on its own, a plain blit.
class MapGridScene : public QGraphicsScene
{
    Q_OBJECT

public:
    struct GridLine {
        QLineF line;
        QPen pen;
    };

    explicit MapGridScene(QObject *parent = nullptr);

    // 21 vertical and 21 horizontal grid lines, then the two axes, in drawing order.
    static QList<GridLine> gridLines();

    // The view's viewport this scene keeps its background picture for (its paint regions are
    // watched); other views and devices get the grid stroked as before.
    void setViewport(QWidget *viewport);
    // How often the picture was drawn anew (a new size, transform, pixel ratio or colour).
    int backgroundBuilds() const { return m_builds; }

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawGrid(QPainter *painter, const QRectF &rect);
    void buildPicture(const QTransform &viewTransform, const QBrush &brush, qreal ratio);

    const QList<GridLine> m_lines;
    QPointer<QWidget> m_viewport;
    QRegion m_paintRegion; // of the viewport's paint event being handled
    QPixmap m_picture;
    QTransform m_pictureTransform;
    QBrush m_pictureBrush;
    int m_builds = 0;
};
