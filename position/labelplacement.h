#pragma once

#include <QRectF>
#include <QVector>

namespace uwb {

// Map labels that would overlap are pulled apart: each box, in the given order, keeps its place
// when it is clear of the boxes before it and otherwise moves up or down by the least distance
// that clears them all, `gap` apart. Earlier boxes never move, so a peer's label stays put when a
// later peer comes close. Boxes are few (one per peer on the map); the work is quadratic in them.
QVector<QRectF> separateLabels(const QVector<QRectF> &wanted, double gap);

} // namespace uwb
