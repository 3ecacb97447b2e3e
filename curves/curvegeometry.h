#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>

// Geometry and range rules of the curve plot, free of any widget so they can be tested directly.
namespace uwb {

constexpr int kMinWindowMs = 2000;
constexpr int kMaxWindowMs = 300000;
constexpr int kDefaultWindowMs = 30000;

// Plot rectangle for a widget of w × h pixels: left 56, top 24, at least 10 × 10.
QRect plotRectFor(int w, int h);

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

// Index of the first point inside the window ending at the newest time (times ascending);
// -1 for an empty list. The newest point is always visible.
template <class Times>
int firstVisibleIndex(const Times &times, int windowMs)
{
    if (times.empty())
        return -1;
    const auto start = times.back() - windowMs;
    const auto it = std::lower_bound(times.begin(), times.end(), start);
    return int(it - times.begin());
}

// Fractions of the plot spanned by a point, each clamped to [0, 1].
inline double timeFraction(qint64 timeMs, qint64 startMs, int windowMs)
{
    const double f = double(timeMs - startMs) / double(windowMs);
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

// Column decimation: of a run of points (times ascending, starting at or after startMs), keeps
// per pixel column the first, the lowest, the highest and the last point, in their original
// order. A polyline through the kept points covers the same band as one through all of them,
// while the number of segments is bounded by the plot's width rather than by the history.
// One pass; the offsets (from the run's first point) of the kept points are appended to kept.
// Also gives the run's lowest and highest value (NaN when a value is NaN).
struct ColumnSpan
{
    double lowest = 0.0;
    double highest = 0.0;
};

template <class TimeIt, class ValueIt, class Out>
ColumnSpan decimateByColumn(TimeIt time, ValueIt value, int count, qint64 startMs, int windowMs,
                            int columns, Out &kept)
{
    ColumnSpan span;
    if (count <= 0 || columns <= 0 || windowMs <= 0)
        return span;
    // Column c ends where the time fraction reaches (c + 1) / columns; boundaries are computed
    // once per column so the per-point work is a comparison.
    const auto columnEnd = [&](int c) {
        return startMs + (qint64(c + 1) * windowMs + columns - 1) / columns;
    };
    bool nan = false;
    span.lowest = span.highest = *value;
    int column = 0;
    qint64 end = columnEnd(0);
    int first = 0;
    int lowest = 0;
    int highest = 0;
    double low = *value;
    double high = low;
    const auto flush = [&](int last) {
        const int a = std::min(lowest, highest);
        const int b = std::max(lowest, highest);
        kept.push_back(first);
        if (a != first)
            kept.push_back(a);
        if (b != a)
            kept.push_back(b);
        if (last != b)
            kept.push_back(last);
    };
    for (int i = 0; i < count; ++i, ++time, ++value) {
        const qint64 t = *time;
        const double v = *value;
        if (i > 0 && t >= end && column < columns - 1) {
            flush(i - 1);
            while (t >= end && column < columns - 1)
                end = columnEnd(++column);
            first = lowest = highest = i;
            low = high = v;
        } else {
            if (v < low) {
                low = v;
                lowest = i;
            }
            if (v > high) {
                high = v;
                highest = i;
            }
        }
        nan = nan || std::isnan(v);
        span.lowest = std::min(span.lowest, v);
        span.highest = std::max(span.highest, v);
    }
    flush(count - 1);
    if (nan)
        span.lowest = span.highest = std::nan("");
    return span;
}

} // namespace uwb
