// Peer labels on the map: where they go when peers are close, and what they say to
// accessibility clients.
#include "position/positionmap.h"

#include "position/labelplacement.h"

#include <QGraphicsTextItem>
#include <QTextDocument>

#include <algorithm>

namespace {
// Scene units between two labels that were pulled apart.
constexpr double kLabelGap = 1.0;
} // namespace

void PositionMap::placeLabels()
{
    std::sort(m_placedTexts.begin(), m_placedTexts.end(),
              [](const PlacedText &a, const PlacedText &b) { return a.order < b.order; });
    // Labels are compared by their text, not by the item's box, which adds the document's
    // margin on every side.
    QVector<QRectF> boxes;
    boxes.reserve(m_placedTexts.size());
    for (const PlacedText &label : std::as_const(m_placedTexts)) {
        const double margin = label.text->document()->documentMargin();
        const QRectF item = label.text->boundingRect();
        boxes.append(QRectF(label.wanted + QPointF(margin, margin), item.size() - QSizeF(2 * margin, 2 * margin)));
    }
    const QVector<QRectF> placed = uwb::separateLabels(boxes, kLabelGap);
    for (int i = 0; i < m_placedTexts.size(); ++i) {
        const double margin = m_placedTexts.at(i).text->document()->documentMargin();
        m_placedTexts.at(i).text->setPos(placed.at(i).topLeft() - QPointF(margin, margin));
    }
}

QStringList PositionMap::shownLabels() const
{
    QVector<QPair<int, QString>> shown;
    for (auto it = m_itemsByPeer.cbegin(); it != m_itemsByPeer.cend(); ++it) {
        if (it->text && it->text->isVisible())
            shown.append({colourIndex(it.key()), it->shownText});
    }
    std::sort(shown.begin(), shown.end());
    QStringList labels;
    for (const auto &entry : std::as_const(shown))
        labels.append(entry.second);
    return labels;
}
