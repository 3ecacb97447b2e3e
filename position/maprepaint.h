#pragma once

#include <QHash>
#include <QLineF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>

class QGraphicsItem;
class QGraphicsView;
class QTransform;

namespace uwb {
class TileMask;
}

// Repaints the map view only where its items changed. The view on its own repaints the box round
// each moved item, and a peer's line from the origin has a box that grows with the map: most of a
// large map was copied from the grid's picture and painted again at every update. Here a line gives a
// strip of small boxes along it, every other item its own box (a small map, or one whose strips
// cover half their box or more, repaints the box: one rectangle clips cheaper than many). The
// view is set to leave its repaints to this: whoever moves, retexts, shows or hides an item calls
// sync() afterwards.
class MapRepaint
{
public:
    explicit MapRepaint(QGraphicsView *view);

    // Repaints, for every item that moved, changed its text or was shown or hidden since the last
    // call, where it was and where it is now.
    void sync();
    // The shortest time between two repaints of moving peers: a map of more device pixels than
    // kPixelsPerSecond / 20 waits longer, so that the pixels painted per second do not grow with
    // the window while every peer moves at every update.
    int minRepaintIntervalMs(int floorMs) const;
    static constexpr double kPixelsPerSecond = 20e6;

    // The viewport region the last sync() asked to repaint.
    const QRegion &lastRegion() const { return m_last; }

private:
    struct Footprint {
        bool shown = false;
        bool isLine = false;
        bool cosmetic = false;
        double penWidth = 0;
        QLineF line; // scene coordinates, lines only
        QRectF box;  // scene coordinates, other items
        QString text;
        bool operator==(const Footprint &o) const;
    };

    static Footprint footprintOf(const QGraphicsItem *item);
    void addFootprint(uwb::TileMask &mask, const Footprint &footprint, const QTransform &toViewport) const;

    QPointer<QGraphicsView> m_view;
    // By item; keys of removed items are only compared, never followed.
    QHash<const QGraphicsItem *, Footprint> m_footprints;
    QRegion m_last;
};
