#pragma once

#include <QtGlobal>

#include "link/rangingsample.h"

#include <array>
#include <deque>
#include <limits>

namespace uwb {

// Bounds of one anchor's history.
constexpr int kCurveMaxPoints = 30000;
constexpr qint64 kCurveMaxAgeMs = 300000;

// Quantities a curve can show, in the order of the page's selector.
enum CurveMetric : int {
    MetricDistance = 0,
    MetricRespAzimuth = 1,
    MetricRespElevation = 2,
    MetricInitAzimuth = 3,
    MetricInitElevation = 4,
};
constexpr int kCurveMetricCount = 5;

// History of one anchor: six parallel lists of equal length, trimmed from the front.
// Deques keep the front trim O(1) per sample at the line's full rate.
// Every point also has a sequence number (its position since the series began), so a
// viewer can follow appends and front trims without re-reading the whole history.
class CurveSeries
{
public:
    // distanceCm in centimetres, angles in hundredths of a degree (0 or kAngleAbsent = no new value).
    void append(qint64 timeMs, int distanceCm, int respAzimuth, int respElevation, int initAzimuth,
                int initElevation);

    int size() const { return int(m_times.size()); }
    bool isEmpty() const { return m_times.empty(); }
    const std::deque<qint64> &times() const { return m_times; }
    // Distance in metres (metric 0) or an angle in degrees (metrics 1 … 4); NaN where no value is known.
    // An unknown metric yields the distance list.
    const std::deque<double> &values(int metric) const;
    // Whether point i carries a reading of the metric: always for the distance; for an angle only
    // when the sample delivered one (a held last value does not count).
    bool carriesValue(int metric, std::size_t i) const
    {
        return metric <= 0 || metric >= kCurveMetricCount || (m_carried[i] >> (metric - 1)) & 1u;
    }

    // Angle index 0 … 3: resp azimuth, resp elevation, init azimuth, init elevation.
    bool hasLastValid(int angle) const { return m_hasLastValid.at(std::size_t(angle)); }
    double lastValid(int angle) const { return m_lastValid.at(std::size_t(angle)); }

    // Sequence number of the first stored point and one past the last.
    qint64 firstSeq() const { return m_firstSeq; }
    qint64 endSeq() const { return m_firstSeq + qint64(m_times.size()); }

private:
    void trimFor(qint64 newestMs);

    std::deque<qint64> m_times;
    std::array<std::deque<double>, kCurveMetricCount> m_values;
    std::deque<quint8> m_carried; // per point, bit a set when angle a carried a reading
    std::array<double, 4> m_lastValid{};
    std::array<bool, 4> m_hasLastValid{};
    qint64 m_firstSeq = 0;
};

} // namespace uwb
