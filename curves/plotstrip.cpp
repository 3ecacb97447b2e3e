#include "curves/plotstrip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uwb {
namespace {
// Times × columns leave 64 bits for extreme times.
__extension__ typedef __int128 Wide;

qint64 saturated(Wide v)
{
    return qint64(std::clamp(v, Wide(std::numeric_limits<qint64>::min()), Wide(std::numeric_limits<qint64>::max())));
}

// Floor division for a positive divisor.
Wide floorDiv(Wide n, Wide d)
{
    const Wide q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
} // namespace

qint64 windowLeftColumn(qint64 newestMs, int windowMs, int columns)
{
    if (windowMs <= 0 || columns <= 0)
        return 0;
    const Wide n = (Wide(newestMs) - windowMs) * columns;
    // The first whole column not before newest − window.
    return saturated(-floorDiv(-n, Wide(windowMs)));
}

double stripX(qint64 timeMs, qint64 leftColumn, int windowMs, int columns)
{
    if (windowMs <= 0 || columns <= 0)
        return 0.0;
    // Exact in integers up to the division, so a later left column shifts every point by the
    // same whole number of pixels.
    const Wide across = Wide(timeMs) * columns - Wide(leftColumn) * windowMs;
    const double x = double(across) / double(windowMs);
    return std::clamp(x, 0.0, double(columns));
}

StripMove planStripMove(const QRect &band, const QRect &plot, const StripState &shown, const StripState &next,
                        int edgeRight)
{
    StripMove move;
    if (band.isEmpty() || next.leftColumn < shown.leftColumn)
        return move;
    const qint64 shift = next.leftColumn - shown.leftColumn;
    if (shift > band.width() / 2)
        return move;
    move.possible = true;
    move.shift = int(shift);
    const auto columns = [&](double from, double to) {
        const int left = int(std::floor(plot.left() + from)) - kStripMargin;
        const int right = int(std::ceil(plot.left() + to)) + kStripMargin;
        return QRect(QPoint(left, band.top()), QPoint(right, band.bottom())) & band;
    };
    // The frame's left edge and the pen's overhang there were moved away with the rest.
    const QRect edge = QRect(QPoint(band.left(), band.top()), QPoint(std::max(plot.left() + kStripMargin, edgeRight), band.bottom()))
                       & band;
    const double firstWas = shown.firstX - double(shift);
    const QRect first = columns(std::min(firstWas, next.firstX), std::max(firstWas, next.firstX));
    const double newestWas = shown.newestX - double(shift);
    const QRect newest = columns(std::min(newestWas, next.newestX), double(band.right() - plot.left()));
    for (const QRect &r : {edge, first, newest}) {
        if (!r.isEmpty())
            move.redraw.append(r);
    }
    return move;
}

} // namespace uwb
