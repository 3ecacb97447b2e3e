#include "curves/curvegeometry.h"

#include <QtGlobal>

#include <array>

namespace uwb {

namespace {
constexpr int kPlotLeft = 56;
constexpr int kPlotTop = 24;
constexpr int kPlotRightMargin = 74;  // left margin plus room to the right edge
constexpr int kPlotBottomMargin = 66; // top margin plus room for the axis texts
constexpr int kMinPlotSide = 10;
constexpr std::array<double, 5> kReferenceValues{60.0, 30.0, 0.0, -30.0, -60.0};
} // namespace

QRect plotRectFor(int w, int h)
{
    return QRect(kPlotLeft, kPlotTop, std::max(w - kPlotRightMargin, kMinPlotSide),
                 std::max(h - kPlotBottomMargin, kMinPlotSide));
}

QString titleLine(const QString &title, int windowMs)
{
    return QStringLiteral("%1  |  时间窗 %2 s").arg(title).arg(windowMs / 1000.0, 0, 'f', 1);
}

bool nearlyEqual(double lo, double hi)
{
    return std::abs(hi - lo) * 1000000000000.0 <= std::min(std::abs(lo), std::abs(hi));
}

ValueRange valueRangeFor(bool fixedRange, double rangeMin, double rangeMax, double dataMin,
                         double dataMax)
{
    ValueRange r;
    r.lo = fixedRange ? rangeMin : dataMin;
    r.hi = fixedRange ? rangeMax : dataMax;
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi))
        return r;
    if (nearlyEqual(r.lo, r.hi)) {
        r.lo -= 1.0;
        r.hi += 1.0;
    }
    r.valid = true;
    return r;
}

QVector<double> referenceLinesFor(double lo, double hi)
{
    QVector<double> lines;
    if (!(hi > lo))
        return lines;
    for (double d : kReferenceValues) {
        if (d >= lo && d <= hi)
            lines.push_back(d);
    }
    return lines;
}

int referenceLineY(const QRect &plot, double value, double lo, double hi)
{
    double y = plot.bottom() - plot.height() * (value - lo) / (hi - lo);
    // Spans near the limits of double overflow in the product; the quotient first stays finite.
    if (!std::isfinite(y))
        y = plot.bottom() - plot.height() * valueFraction(value, lo, hi);
    // A value inside [lo, hi] lies on the plot; the clamp only keeps the conversion defined.
    return int(std::clamp(y, double(plot.bottom() - plot.height()), double(plot.bottom())));
}

int windowAfterWheel(int windowMs, int delta)
{
    if (delta > 0)
        return std::max(int(windowMs * 0.8), kMinWindowMs);
    if (delta < 0)
        return int(std::min(qint64(windowMs * 1.25), qint64(kMaxWindowMs)));
    return windowMs;
}

} // namespace uwb
