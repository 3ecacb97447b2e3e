#pragma once

// An accuracy test across reference points: each point is a time range of samples taken against
// a known distance and, optionally, a known azimuth and elevation (a turntable's angle). The same
// figures per point, anchor, tag and item come from the curve page while the test runs and from
// `kavrelo-cli stats --points` over the session's recording, written by the one writer below.
//
// Points CSV (one point per line after the header, LF line ends):
//   point,from,to,anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse,rssi_mean_dbm
// point counts from 1 in the points' order; from and to are the range's ends in ms since the
// epoch (a sample at either end belongs to it); then the figures as the plain CSV has them, bias
// and rmse always present (empty for items without a reference), rssi_mean_dbm the mean RSSI of
// the samples behind the row's figures, as the other figures with 4 decimals. Rows sorted by point, anchor, tag, item.
// JSON: an array of objects with the same keys and rows, null where the CSV cell is empty.
//
// A points file, the test's ranges to work out again:
//   from,to,reference_m,reference_azimuth_deg,reference_elevation_deg
// with the reference cells empty where there is none.

#include "curves/rangingstats.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace uwb {

struct AccuracyPoint {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    std::optional<double> referenceM;
    std::optional<double> referenceAzimuthDeg;
    std::optional<double> referenceElevationDeg;

    bool contains(qint64 timeMs) const { return timeMs >= fromMs && timeMs <= toMs; }
    // The references per item: the azimuth for both azimuths, the elevation for both elevations.
    StatsReferences references() const;
};

// The figures of one point.
struct AccuracyPointRows {
    AccuracyPoint point;
    QList<RangingStatsRow> rows;
};

// Collects samples into every point whose range holds their time.
class AccuracyCollector
{
public:
    explicit AccuracyCollector(const QList<AccuracyPoint> &points = {});
    // Returns whether a point took the sample.
    bool add(const RangingSample &sample, qint64 timeMs);
    // A point added while samples arrive: it takes only those that come after.
    void appendPoint(const AccuracyPoint &point);
    void removePoint(int index);
    void setPoint(int index, const AccuracyPoint &point); // its range grows as a point is taken
    int pointCount() const { return int(m_points.size()); }
    const AccuracyPoint &point(int index) const { return m_points.at(index); }
    const RangingStatsCollector &collector(int index) const { return m_collectors.at(std::size_t(index)); }
    QList<AccuracyPoint> points() const { return m_points; }
    QList<AccuracyPointRows> rows() const;

private:
    QList<AccuracyPoint> m_points;
    std::vector<RangingStatsCollector> m_collectors;
};

// What the page's table shows of one point for its pair: the distance, and each angle that has a
// reference and readings.
struct AccuracyTableRow {
    int point = 0; // from 0
    int item = StatsDistance;
    std::optional<double> reference;
    SummaryStats stats;
    double rssiMeanDbm = 0;
};
QList<AccuracyTableRow> accuracyTableRows(const AccuracyPointRows &point, int pointIndex, quint16 anchor,
                                          quint16 tag);

QString accuracyCsvHeader();
QString accuracyCsv(const QList<AccuracyPointRows> &points);
QByteArray accuracyJson(const QList<AccuracyPointRows> &points);

// The points as a points file.
QString accuracyPointsFile(const QList<AccuracyPoint> &points);
QString accuracyPointsFileHeader();

} // namespace uwb
