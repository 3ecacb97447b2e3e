/*
 * Grows one anchor's history by a point per append, then cuts it from the front by age and by
 * count. An append pushes one entry onto each parallel list before it trims, so an index means the
 * same point in all of them. The last valid angles are kept outside the lists and outlive the
 * points they came from.
 */
#include "curves/curveseries.h"

#include "curves/rangingstats.h"

#include <cmath>

namespace uwb {

void CurveSeries::append(qint64 timeMs, int distanceCm, int respAzimuth, int respElevation,
                         int initAzimuth, int initElevation)
{
    m_times.push_back(timeMs);
    m_values[MetricDistance].push_back(distanceCm / 100.0);

    const std::array<int, 4> raw{respAzimuth, respElevation, initAzimuth, initElevation};
    quint8 carried = 0;
    for (std::size_t a = 0; a < raw.size(); ++a) {
        // Stays NaN only until the angle's first reading; later gaps are filled with the held
        // value.
        double value = std::nan("");
        // 0 and the absent marker carry no new reading: hold the last one so the curve stays continuous.
        if (angleCarriesValue(raw[a])) {
            value = raw[a] / 100.0;
            m_lastValid[a] = value;
            m_hasLastValid[a] = true;
            carried |= quint8(1u << a);
        } else if (m_hasLastValid[a]) {
            value = m_lastValid[a];
        }
        // Metric 0 is the distance, so angle a is stored at a + 1.
        m_values[a + 1].push_back(value);
    }
    m_carried.push_back(carried);
    trimFor(timeMs);
}

const std::deque<double> &CurveSeries::values(int metric) const
{
    if (metric < 0 || metric >= kCurveMetricCount)
        metric = MetricDistance;
    return m_values[std::size_t(metric)];
}

void CurveSeries::trimFor(qint64 newestMs)
{
    // Held at the lowest time rather than overflowing for a nonsensical timestamp.
    const qint64 cutoff = newestMs < std::numeric_limits<qint64>::min() + kCurveMaxAgeMs
                              ? std::numeric_limits<qint64>::min()
                              : newestMs - kCurveMaxAgeMs;
    std::size_t drop = 0;
    // Stops at the first point young enough, so an older time behind it stays for now.
    while (drop < m_times.size() && m_times[drop] < cutoff)
        ++drop;
    // With 30001 points and none too old, drop becomes 1.
    if (m_times.size() - drop > std::size_t(kCurveMaxPoints))
        drop = m_times.size() - std::size_t(kCurveMaxPoints);
    if (drop == 0)
        return;
    const auto n = std::deque<qint64>::difference_type(drop);
    if (drop == 1) { // the steady state at the point limit
        m_times.pop_front();
        m_carried.pop_front();
        for (auto &list : m_values)
            list.pop_front();
    } else {
        m_times.erase(m_times.begin(), m_times.begin() + n);
        m_carried.erase(m_carried.begin(), m_carried.begin() + n);
        for (auto &list : m_values)
            list.erase(list.begin(), list.begin() + n);
    }
    // Sequence numbers of the remaining points, and endSeq(), are unchanged by a trim.
    m_firstSeq += qint64(drop);
}

} // namespace uwb
