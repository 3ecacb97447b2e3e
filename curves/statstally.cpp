#include "curves/statstally.h"

#include "curves/rangingstats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uwb {

namespace {

// 128 Ki counters (1 MiB) at most in the dense run: an angle's whole circle in hundredths of a
// degree, or 1.3 km of distance in centimetres.
constexpr qint64 kMaxDenseSpan = qint64(1) << 17;
// Room left on either side of the first value, and at least added when the run grows.
constexpr qint64 kDenseSlack = 64;

} // namespace

void StatsTally::clear()
{
    m_base = 0;
    m_dense.clear();
    m_sparse.clear();
    m_count = 0;
    m_sum = 0;
    m_squares = 0;
}

qint64 StatsTally::distinctValues() const
{
    qint64 n = qint64(m_sparse.size());
    for (const qint64 c : m_dense)
        n += c != 0 ? 1 : 0;
    return n;
}

void StatsTally::addOutside(qint32 units)
{
    const qint64 v = units;
    if (m_dense.empty()) {
        m_base = v - kDenseSlack;
        m_dense.assign(std::size_t(2 * kDenseSlack + 1), 0);
        ++m_dense[std::size_t(kDenseSlack)];
        return;
    }
    const qint64 oldEnd = m_base + qint64(m_dense.size()); // one past the last
    const qint64 lo = std::min(m_base, v);
    const qint64 hi = std::max(oldEnd - 1, v);
    if (hi - lo + 1 > kMaxDenseSpan) {
        ++m_sparse[units];
        return;
    }
    // Grow towards the new value by half the run again, so a slow drift costs few copies.
    const qint64 extra = std::max<qint64>(kDenseSlack, qint64(m_dense.size()) / 2);
    qint64 newBase = lo;
    qint64 newEnd = hi + 1;
    if (v < m_base)
        newBase = std::max(lo - extra, newEnd - kMaxDenseSpan);
    else
        newEnd = std::min(hi + 1 + extra, newBase + kMaxDenseSpan);
    std::vector<qint64> grown(std::size_t(newEnd - newBase), 0);
    std::copy(m_dense.cbegin(), m_dense.cend(), grown.begin() + std::ptrdiff_t(m_base - newBase));
    m_dense.swap(grown);
    m_base = newBase;
    ++m_dense[std::size_t(v - m_base)];
    // Far values counted before now lie inside the run.
    for (auto it = m_sparse.lower_bound(qint32(newBase)); it != m_sparse.end() && it->first < newEnd;) {
        m_dense[std::size_t(it->first - m_base)] += it->second;
        it = m_sparse.erase(it);
    }
}

qint32 StatsTally::valueAtRank(qint64 k) const
{
    qint64 seen = 0;
    qint32 found = 0;
    bool done = false;
    forEach([&](qint32 value, qint64 count) {
        if (done)
            return;
        seen += count;
        if (seen > k) {
            found = value;
            done = true;
        }
    });
    return found;
}

SummaryStats StatsTally::summary(std::optional<double> reference, double scale) const
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    SummaryStats s;
    s.count = m_count;
    s.hasReference = reference.has_value();
    s.reference = reference.value_or(0.0);
    if (m_count == 0) {
        s.mean = s.stdDev = s.min = s.max = s.p50 = s.p95 = kNaN;
        s.bias = s.rmse = kNaN;
        return s;
    }
    qint32 lowest = 0;
    qint32 highest = 0;
    bool first = true;
    forEach([&](qint32 value, qint64) {
        if (first)
            lowest = value;
        first = false;
        highest = value;
    });
    s.min = lowest / scale;
    s.max = highest / scale;
    const double n = double(m_count);
    // One rounding from the exact sum: the mean of equal values is the value.
    s.mean = lowest == highest ? s.min : std::clamp(double(m_sum) / (scale * n), s.min, s.max);
    // n times the sum of squared deviations, exact in integers.
    const StatsInt128 spread = StatsInt128(m_count) * m_squares - m_sum * m_sum;
    const double squaredDeviations = double(spread) / (n * scale * scale); // in the unit squared
    if (m_count < 2)
        s.stdDev = kNaN;
    else
        s.stdDev = lowest == highest ? 0.0 : std::sqrt(squaredDeviations / (n - 1.0));
    if (s.hasReference) {
        s.bias = s.mean - s.reference;
        s.rmse = std::sqrt(squaredDeviations / n + s.bias * s.bias);
    }
    // Linear interpolation between the closest ranks.
    const auto percentile = [&](double p) {
        const double h = (n - 1.0) * p;
        const auto lo = qint64(std::floor(h));
        const double frac = h - double(lo);
        const double a = valueAtRank(lo) / scale;
        if (frac == 0.0 || lo + 1 >= m_count)
            return a;
        const double b = valueAtRank(lo + 1) / scale;
        return a + frac * (b - a);
    };
    s.p95 = percentile(0.95);
    s.p50 = percentile(0.5);
    return s;
}

} // namespace uwb
