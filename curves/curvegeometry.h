#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

// Geometry and range rules of the curve plot, free of any widget so they can be tested directly.
namespace uwb {

constexpr int kMinWindowMs = 2000;
constexpr int kMaxWindowMs = 300000;
constexpr int kDefaultWindowMs = 30000;

// Plot rectangle for a widget of w × h pixels: left 56, top 24, at least 10 × 10.
QRect plotRectFor(int w, int h);

// Left end of the "时间(s)" caption on the bottom line: it ends a few pixels before the "0.0"
// tick label, which starts 8 pixels left of the plot's right edge.
constexpr int kZeroTickInset = 8;
constexpr int kTimeCaptionGap = 6;
inline int timeCaptionX(const QRect &plot, int captionWidth)
{
    return plot.right() - kZeroTickInset - kTimeCaptionGap - captionWidth;
}

// "%1  |  时间窗 %2 s" with the window in seconds, one decimal.
QString titleLine(const QString &title, int windowMs);

// True when hi and lo are so close that the span is meaningless (both 0 included).
bool nearlyEqual(double lo, double hi);

struct ValueRange
{
    double lo = 0.0;
    double hi = 0.0;
    bool valid = false; // false: a bound is not finite, nothing can be scaled
};

// Y range of the plot: the fixed range or the data's span, widened by 1 on both sides when
// the bounds nearly coincide.
ValueRange valueRangeFor(bool fixedRange, double rangeMin, double rangeMax, double dataMin,
                         double dataMax);

// Reference values (60, 30, 0, −30, −60, top to bottom) that lie within [lo, hi]; none unless hi > lo.
QVector<double> referenceLinesFor(double lo, double hi);

// Pixel row of a reference value, truncated toward zero.
int referenceLineY(const QRect &plot, double value, double lo, double hi);

// Visible window after one wheel step: forward (delta > 0) × 0.8 down to 2000 ms,
// backward × 1.25 up to 300000 ms; delta 0 keeps it.
int windowAfterWheel(int windowMs, int delta);

// a − b, held at the lowest time instead of overflowing.
inline qint64 timeBefore(qint64 a, qint64 b)
{
    return a < std::numeric_limits<qint64>::min() + b ? std::numeric_limits<qint64>::min() : a - b;
}

// Index of the first point inside the window ending at the newest time (times ascending);
// -1 for an empty list. The newest point is always visible.
template <class Times>
int firstVisibleIndex(const Times &times, int windowMs)
{
    if (times.empty())
        return -1;
    const qint64 start = timeBefore(times.back(), windowMs);
    const auto it = std::lower_bound(times.begin(), times.end(), start);
    return int(it - times.begin());
}

// Fractions of the plot spanned by a point, each clamped to [0, 1].
inline double timeFraction(qint64 timeMs, qint64 startMs, int windowMs)
{
    const double f = (double(timeMs) - double(startMs)) / double(windowMs);
    return std::clamp(f, 0.0, 1.0);
}
inline double valueFraction(double value, double lo, double hi)
{
    const double f = (value - lo) / (hi - lo);
    if (std::isnan(f))
        return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

// Pixel position of a point.
inline QPointF curvePoint(const QRect &plot, qint64 timeMs, qint64 startMs, int windowMs,
                          double value, double lo, double hi)
{
    return QPointF(plot.left() + plot.width() * timeFraction(timeMs, startMs, windowMs),
                   plot.bottom() - plot.height() * valueFraction(value, lo, hi));
}

} // namespace uwb
