/*
 * Cuts the values from a start time onwards out of a stored history, reduces them to summary
 * figures and sorts them into equal-width bins. histogramBins needs the summary of the very values
 * it is given, so a caller collects, summarises and then bins. Nothing is kept between calls; the
 * value buffer belongs to the caller.
 */
#include "curves/windowstats.h"

#include "curves/curveseries.h"

#include <algorithm>
#include <cmath>

namespace uwb {

void collectWindowValues(const CurveSeries &series, int metric, qint64 startMs, std::vector<double> &out)
{
    const std::deque<qint64> &times = series.times();
    const std::deque<double> &values = series.values(metric);
    const std::size_t n = std::min(times.size(), values.size());
    // Searching only the first n times keeps the index valid for both deques. When all times lie
    // before startMs, first equals n and nothing is appended.
    const auto first = std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(n), startMs)
                                   - times.begin());
    for (std::size_t i = first; i < n; ++i) {
        if (series.carriesValue(metric, i))
            out.push_back(values[i]);
    }
}

SummaryStats windowStats(const CurveSeries &series, int metric, qint64 startMs, std::optional<double> reference,
                         std::vector<double> &values)
{
    values.clear();
    collectWindowValues(series, metric, startMs, values);
    return summarizeValues(values, reference);
}

int HistogramBins::maxCount() const
{
    return counts.isEmpty() ? 0 : *std::max_element(counts.cbegin(), counts.cend());
}

HistogramBins histogramBins(const std::vector<double> &values, const SummaryStats &stats)
{
    HistogramBins bins;
    if (stats.count <= 0 || !std::isfinite(stats.min) || !std::isfinite(stats.max))
        return bins;
    const double span = stats.max - stats.min;
    int count = 1;
    if (span > 0 && std::isfinite(stats.stdDev) && stats.stdDev > 0) {
        const double scott = 3.49 * stats.stdDev / std::cbrt(double(stats.count));
        // Example: 100 values from 0 to 10 with deviation 2 give a width of 6.98 / 4.64 = 1.50,
        // and ceil(6.65) makes 7 bins.
        count = std::clamp(int(std::ceil(span / scott)), 1, kMaxHistogramBins);
    }
    if (span > 0) {
        bins.lo = stats.min;
        bins.width = span / count;
    } else {
        // One bin around the value, wide enough to be seen at its magnitude.
        bins.width = std::max(std::abs(stats.min) * 1e-3, 0.01);
        // The value sits in the middle of its bin: 250 gives width 0.25 and a left edge of
        // 249.875.
        bins.lo = stats.min - bins.width / 2;
    }
    bins.counts.fill(0, count);
    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        // The maximum belongs to the last bin.
        const int bin = std::clamp(int(std::floor((v - bins.lo) / bins.width)), 0, count - 1);
        ++bins.counts[bin];
    }
    return bins;
}

} // namespace uwb
