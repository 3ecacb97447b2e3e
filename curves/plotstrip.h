#pragma once

// The curve plot as a strip chart. Its time axis is laid so that the window's left edge falls on
// a whole pixel column: when the newest sample moves the window on by k columns, every older
// point moves exactly k pixels left. The plot band's pixels can then be moved instead of drawn
// again, and only the columns where the curve itself changed (its newest end, where points leave
// the window, the frame's left edge the move smears) are drawn. Placing the edge on a whole
// column moves the curve left by less than a pixel against the exact time axis.

#include <QRect>
#include <QVector>
#include <QtGlobal>

namespace uwb {

// The column of the window's left edge: (newest − window) × columns ÷ window, rounded up to a
// whole column and held within 64 bits.
qint64 windowLeftColumn(qint64 newestMs, int windowMs, int columns);

// x of a point from the plot's left edge, clamped to 0 … columns, for a window whose left edge
// lies on column `leftColumn`.
double stripX(qint64 timeMs, qint64 leftColumn, int windowMs, int columns);

// Where the curve lies in a painted band: the window's left column and the x (from the plot's
// left edge) of its first and of its newest point.
struct StripState
{
    qint64 leftColumn = 0;
    double firstX = 0.0;
    double newestX = 0.0;
};

// Pixels either side of a point that its stroke, caps, soft edge and pixel-column bar reach.
constexpr int kStripMargin = 4;

struct StripMove
{
    bool possible = false; // false: the band is drawn whole
    int shift = 0;         // columns the band's pixels move left
    QVector<QRect> redraw; // parts of the band to draw again after the move
};

// How a band showing `shown` becomes one showing `next`: the band's pixels move left by the
// difference of the left columns (not backwards, and at most half the band), then its left edge
// up to `edgeRight` at least (the frame's edge, and texts reaching into the band), the stretch
// around the first point (where it was and where it is) and everything from the newest point
// drawn before on are drawn again. `band` and `plot` in the same (logical) pixels.
StripMove planStripMove(const QRect &band, const QRect &plot, const StripState &shown, const StripState &next,
                        int edgeRight);

} // namespace uwb
