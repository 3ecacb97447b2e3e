#pragma once

#include <QGraphicsScene>
#include <QLineF>
#include <QList>
#include <QPen>

// The position map's scene: grid and axes are its background, so a view caching its background
// draws them once per size and transform instead of stroking 44 lines at every update.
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

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    const QList<GridLine> m_lines;
};
