/*
 * Places boxes in one pass: a box that clashes with none already placed is kept, another tries
 * heights just clear of those in its way, nearest first. clashes() judges both the wanted place
 * and each candidate. The result keeps the input's order, x positions and sizes.
 */
#include "position/labelplacement.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace uwb {

namespace {
bool clashes(const QRectF &box, const QVector<QRectF> &placed, double gap)
{
    // Boxes exactly `gap` apart are clear; the margin absorbs rounding.
    const double half = gap / 2 - 1e-6;
    // Each box grows by just under half the gap, so two grown boxes overlap exactly when the
    // originals are too close.
    const QRectF grown = box.adjusted(-half, -half, half, half);
    for (const QRectF &other : placed) {
        if (grown.intersects(other.adjusted(-half, -half, half, half)))
            return true;
    }
    return false;
}
} // namespace

QVector<QRectF> separateLabels(const QVector<QRectF> &wanted, double gap)
{
    QVector<QRectF> placed;
    placed.reserve(wanted.size());
    QVector<double> candidates;
    for (const QRectF &box : wanted) {
        if (!clashes(box, placed, gap)) {
            placed.append(box);
            continue;
        }
        // Just above or just below any box in the way; the nearest clear one wins.
        candidates.clear();
        for (const QRectF &other : std::as_const(placed)) {
            // A box at least `gap` to the side cannot clash at any height, so it offers no
            // candidates.
            if (other.right() + gap <= box.left() || other.left() - gap >= box.right())
                continue;
            candidates.append(other.top() - gap - box.height());
            candidates.append(other.bottom() + gap);
        }
        // With gap 4, a box 10 high at top 10 and another spanning 12 to 22 give tops -2 and 26;
        // -2 is nearer (12 against 16) and is tried first.
        std::sort(candidates.begin(), candidates.end(), [&box](double a, double b) {
            return std::abs(a - box.top()) < std::abs(b - box.top());
        });
        QRectF chosen = box;
        bool found = false;
        for (const double top : std::as_const(candidates)) {
            QRectF moved = box;
            moved.moveTop(top);
            if (!clashes(moved, placed, gap)) {
                chosen = moved;
                found = true;
                break;
            }
        }
        if (!found) {
            // Below everything: always clear.
            double bottom = box.top();
            for (const QRectF &other : std::as_const(placed))
                bottom = qMax(bottom, other.bottom() + gap);
            chosen.moveTop(bottom);
        }
        placed.append(chosen);
    }
    return placed;
}

} // namespace uwb
