#pragma once

// The curve page's statistics over the plot's visible time window, from the stored histories,
// and the histogram of such values: widget-free so tests check them without a page.

#include "curves/rangingstats.h"

#include <QVector>

#include <optional>

namespace uwb {

class CurveSeries;

// Counts into out the values of metric (in whole centimetres or hundredths of a degree) that
// carry a reading at a time of at least startMs (times ascending, as the plot takes them).
void collectWindowValues(const CurveSeries &series, int metric, qint64 startMs, StatsTally &out);

// The figures of a series' values in the window; values is scratch space, reused between calls.
SummaryStats windowStats(const CurveSeries &series, int metric, qint64 startMs, std::optional<double> reference,
                         StatsTally &values);

// Bins of equal width over the values: the width from their spread (Scott's rule,
// 3.49 × standard deviation × n^(-1/3)), between 1 and kMaxHistogramBins bins; equal values or a
// single one get one bin around them.
struct HistogramBins {
    double lo = 0;    // left edge of the first bin
    double width = 0; // of every bin; 0 when there are no values
    QVector<int> counts;
    int maxCount() const;
};
constexpr int kMaxHistogramBins = 40;
// The values are those counted, in units of 1 / scale of the figures' unit.
HistogramBins histogramBins(const StatsTally &values, const SummaryStats &stats, double scale = 100.0);

} // namespace uwb
