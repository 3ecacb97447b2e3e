#include "position/positionmap.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>
#include <QTextCursor>
#include <QTextDocument>

namespace {
constexpr double kDotSize = 5.0;

// A peer's line and dot move at every update. Qt takes their bounds from the outline of the
// stroked shape (for the dashed line every dash), built again after each move; a box wider than
// the stroke by its pen's width on every side is as good for repainting and costs nothing.
QRectF strokeBounds(const QRectF &shape, const QPen &pen)
{
    const qreal margin = pen.style() == Qt::NoPen ? 0.0 : qMax<qreal>(pen.widthF(), 1.0);
    return shape.normalized().adjusted(-margin, -margin, margin, margin);
}

class PeerLineItem : public QGraphicsLineItem
{
public:
    using QGraphicsLineItem::QGraphicsLineItem;
    QRectF boundingRect() const override { return strokeBounds(QRectF(line().p1(), line().p2()), pen()); }
};

class PeerDotItem : public QGraphicsEllipseItem
{
public:
    using QGraphicsEllipseItem::QGraphicsEllipseItem;
    QRectF boundingRect() const override { return strokeBounds(rect(), pen()); }
};
} // namespace

PositionMap::PositionMap(QGraphicsScene *scene)
    : m_scene(scene)
{
}

PositionMap::PeerItems &PositionMap::ensureItems(quint16 mac, bool tagsRole)
{
    auto it = m_itemsByPeer.find(mac);
    if (it != m_itemsByPeer.end())
        return it.value();
    PeerItems items;
    if (m_scene) {
        items.line = new PeerLineItem(0, 0, 0, 0);
        items.line->setPen(QPen(QColor(148, 163, 184), 1, Qt::DashLine));
        m_scene->addItem(items.line);
        items.line->setVisible(false);

        const QColor colour = QColor::fromHsv(uwb::peerHue(mac), 170, 230, 255);
        const QColor dark = colour.darker(145);
        items.dot = new PeerDotItem(-kDotSize / 2, -kDotSize / 2, kDotSize, kDotSize);
        items.dot->setPen(QPen(dark, 1.2, Qt::SolidLine));
        items.dot->setBrush(QBrush(colour));
        m_scene->addItem(items.dot);
        items.dot->setVisible(false);

        items.shownText = uwb::peerLabelText(tagsRole, mac, 0, 0);
        items.text = m_scene->addText(items.shownText);
        QFont font = items.text->font();
        font.setPixelSize(6);
        items.text->setFont(font);
        items.text->setDefaultTextColor(dark);
        // Retexted in place (setPeerText): nothing is ever undone, so nothing is kept for it.
        items.text->document()->setUndoRedoEnabled(false);
        items.text->setVisible(false);
    }
    return m_itemsByPeer.insert(mac, items).value();
}

void PositionMap::setPeerText(PeerItems &items, const QString &text)
{
    // Retexting re-lays out the text document; skip it when the text is unchanged.
    if (items.shownText == text)
        return;
    items.shownText = text;
    // Replacing the characters keeps the document, its formats and its layout; setPlainText
    // would build them all again. The item follows the document's size and repaints itself.
    // One edit block: the document is laid out once, at its end.
    QTextCursor cursor(items.text->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
}

void PositionMap::updatePeerPosition(quint16 mac, qint32 distanceCm, qint32 azimuthX100, qint64 t, bool tagsRole)
{
    ensureItems(mac, tagsRole);
    PeerMapState &state = m_peers[mac];
    state.smoothing.add(distanceCm, azimuthX100);
    state.position = uwb::positionMetres(state.smoothing.distanceCm, state.smoothing.azimuthX100);
    state.hasPosition = true;
    state.positionMs = t;
    // Colours follow the order in which peers first get a position, however seldom the map is drawn.
    if (state.colourIndex < 0 && m_scene)
        state.colourIndex = m_nextColourIndex++;
}

void PositionMap::nameByModule(quint16 key, quint16 peerMac, quint16 moduleMac)
{
    PeerMapState &state = m_peers[key];
    state.named = true;
    state.peerMac = peerMac;
    state.moduleMac = moduleMac;
}

void PositionMap::renderMap(qint64 t, bool tagsRole)
{
    m_placedTexts.clear();
    QPointF sum;
    int active = 0;
    for (auto it = m_itemsByPeer.begin(); it != m_itemsByPeer.end(); ++it) {
        PeerItems &items = it.value();
        if (!items.dot)
            continue;
        auto peer = m_peers.find(it.key());
        const bool isActive = peer != m_peers.end() && isShownAt(peer.value(), t);
        if (!isActive) {
            items.dot->setVisible(false);
            items.text->setVisible(false);
            items.line->setVisible(false);
            continue;
        }
        PeerMapState &state = peer.value();
        sum += state.position;
        ++active;
        if (state.colourIndex < 0)
            state.colourIndex = m_nextColourIndex++;
        const QPointF m = uwb::metresToScene(state.position, m_metresPer100);

        items.dot->setRect(m.x() - kDotSize / 2, m.y() - kDotSize / 2, kDotSize, kDotSize);
        const qint32 labelDistance = state.smoothing.labelDistanceCm();
        const qint32 labelAzimuth = state.smoothing.labelAzimuthX100();
        setPeerText(items, state.named ? uwb::peerOfModuleLabelText(state.peerMac, state.moduleMac, labelDistance,
                                                                    labelAzimuth)
                                       : uwb::peerLabelText(tagsRole, it.key(), labelDistance, labelAzimuth));
        const QRectF box = items.text->boundingRect();
        m_placedTexts.append({state.colourIndex, items.text,
                           uwb::peerTextPosition(m, box.width(), box.height(), state.colourIndex)});
        items.line->setLine(0, 0, m.x(), m.y());
        items.dot->setVisible(true);
        items.text->setVisible(true);
        items.line->setVisible(true);
    }
    placeLabels();
    if (active > 0) {
        m_mean = sum / active;
        m_meanKnown = true;
    }
}

void PositionMap::clearPeers()
{
    m_peers.clear();
    m_nextColourIndex = 0;
    for (PeerItems &items : m_itemsByPeer) {
        if (!items.dot)
            continue;
        items.dot->setVisible(false);
        items.text->setVisible(false);
        items.line->setVisible(false);
    }
}

void PositionMap::setGridIndex(int index)
{
    m_grid = uwb::clampGridIndex(index);
    m_metresPer100 = uwb::metresPer100UnitsForIndex(m_grid);
}

const PositionMap::PeerItems *PositionMap::peerItems(quint16 mac) const
{
    auto it = m_itemsByPeer.constFind(mac);
    return it == m_itemsByPeer.constEnd() ? nullptr : &it.value();
}

QVector<QPointF> PositionMap::activePositions(qint64 t) const
{
    QVector<QPointF> positions;
    for (const PeerMapState &peer : m_peers) {
        if (isShownAt(peer, t))
            positions.append(peer.position);
    }
    return positions;
}

bool PositionMap::hasPosition(quint16 mac) const
{
    auto it = m_peers.constFind(mac);
    return it != m_peers.constEnd() && it->hasPosition;
}

QPointF PositionMap::position(quint16 mac) const
{
    return m_peers.value(mac).position;
}

double PositionMap::smoothedAzimuthX100(quint16 mac) const
{
    return m_peers.value(mac).smoothing.azimuthX100;
}

int PositionMap::colourIndex(quint16 mac) const
{
    auto it = m_peers.constFind(mac);
    return it == m_peers.constEnd() ? -1 : it->colourIndex;
}
