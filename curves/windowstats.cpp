#include "curves/windowstats.h"

#include "curves/curveseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uwb {

void collectWindowValues(const CurveSeries &series, int metric, qint64 startMs, StatsTally &out)
{
    const std::deque<qint64> &times = series.times();
    const std::deque<double> &values = series.values(metric);
    const std::size_t n = std::min(times.size(), values.size());
    const auto first = std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(n), startMs)
                                   - times.begin());
    for (std::size_t i = first; i < n; ++i) {
        // The history keeps centimetres / 100 and hundredths / 100: the product is whole again.
        if (series.carriesValue(metric, i) && std::isfinite(values[i]))
            out.add(qint32(std::llround(values[i] * 100.0)));
    }
}

SummaryStats windowStats(const CurveSeries &series, int metric, qint64 startMs, std::optional<double> reference,
                         StatsTally &values)
{
    values.clear();
    collectWindowValues(series, metric, startMs, values);
    return values.summary(reference);
}

int HistogramBins::maxCount() const
{
    return counts.isEmpty() ? 0 : *std::max_element(counts.cbegin(), counts.cend());
}

HistogramBins histogramBins(const StatsTally &values, const SummaryStats &stats, double scale)
{
    HistogramBins bins;
    if (stats.count <= 0 || !std::isfinite(stats.min) || !std::isfinite(stats.max))
        return bins;
    const double span = stats.max - stats.min;
    int count = 1;
    if (span > 0 && std::isfinite(stats.stdDev) && stats.stdDev > 0) {
        const double scott = 3.49 * stats.stdDev / std::cbrt(double(stats.count));
        count = std::clamp(int(std::ceil(span / scott)), 1, kMaxHistogramBins);
    }
    if (span > 0) {
        bins.lo = stats.min;
        bins.width = span / count;
    } else {
        // One bin around the value, wide enough to be seen at its magnitude.
        bins.width = std::max(std::abs(stats.min) * 1e-3, 0.01);
        bins.lo = stats.min - bins.width / 2;
    }
    bins.counts.fill(0, count);
    values.forEach([&](qint32 units, qint64 times) {
        // The maximum belongs to the last bin.
        const int bin = std::clamp(int(std::floor((units / scale - bins.lo) / bins.width)), 0, count - 1);
        bins.counts[bin] += int(std::min<qint64>(times, std::numeric_limits<int>::max() - bins.counts[bin]));
    });
    return bins;
}

} // namespace uwb
