#pragma once

#include "position/positioncore.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsScene;
class QGraphicsTextItem;

// The scene side of the position map: one dashed line, dot and text per peer (created once, then
// only moved, retexted and shown or hidden), smoothing and the mean position. Grid and axes are
// the scene's background (MapGridScene).
class PositionMap
{
public:
    struct PeerItems {
        QGraphicsLineItem *line = nullptr;
        QGraphicsEllipseItem *dot = nullptr;
        QGraphicsTextItem *text = nullptr;
        QString shownText;
    };

    explicit PositionMap(QGraphicsScene *scene);

    void updatePeerPosition(quint16 mac, qint32 distanceCm, qint32 azimuthX100, qint64 t, bool tagsRole);
    // The peer under `key` is `peerMac` seen by the module `moduleMac`: its label names both
    // (several modules on the page) until clearPeers().
    void nameByModule(quint16 key, quint16 peerMac, quint16 moduleMac);
    void renderMap(qint64 t, bool tagsRole);
    // Forgets positions, smoothing and colour indices and hides every item; items stay for reuse.
    void clearPeers();

    void setGridIndex(int index);
    int gridIndex() const { return m_grid; }
    double metresPer100Units() const { return m_metresPer100; }

    bool hasMeanPosition() const { return m_meanKnown; }
    QPointF meanPosition() const { return m_mean; }

    const PeerItems *peerItems(quint16 mac) const;
    bool hasPosition(quint16 mac) const;
    // The positions (metres) of the peers shown at `t`.
    QVector<QPointF> activePositions(qint64 t) const;
    QPointF position(quint16 mac) const;
    double smoothedAzimuthX100(quint16 mac) const;
    int colourIndex(quint16 mac) const; // −1 when none is assigned
    // The labels on the map now, in the order the peers first appeared.
    QStringList shownLabels() const;

private:
    struct PeerMapState {
        uwb::PeerSmoothing smoothing;
        bool hasPosition = false;
        QPointF position;
        qint64 positionMs = 0;
        int colourIndex = -1;
        bool named = false;
        quint16 peerMac = 0;
        quint16 moduleMac = 0;
    };

    struct PlacedText {
        int order = 0; // colour index: the order of first appearance
        QGraphicsTextItem *text = nullptr;
        QPointF wanted;
    };

    static bool isShownAt(const PeerMapState &state, qint64 t)
    {
        return state.hasPosition && t - state.positionMs <= uwb::kPeerActiveMs;
    }
    PeerItems &ensureItems(quint16 mac, bool tagsRole);
    // Puts the labels of this render where they were wanted, moving later ones off earlier ones.
    void placeLabels();
    void setPeerText(PeerItems &items, const QString &text);

    QGraphicsScene *m_scene;
    QHash<quint16, PeerMapState> m_peers;
    QHash<quint16, PeerItems> m_itemsByPeer; // never shrinks: items are reused when a peer returns
    QVector<PlacedText> m_placedTexts; // this render's labels, reused
    int m_nextColourIndex = 0;
    int m_grid = uwb::kDefaultGridIndex;
    double m_metresPer100 = uwb::metresPer100UnitsForIndex(uwb::kDefaultGridIndex);
    bool m_meanKnown = false;
    QPointF m_mean;
};
