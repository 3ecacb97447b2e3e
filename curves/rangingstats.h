#pragma once

// Summary figures of ranging samples per anchor and tag: the one computation behind the curve
// page's statistics panel and the command line's `stats`, so both give the same figures for the
// same samples.
//
// Which samples count: only those with a good CRC, error code 0 and a non-zero distance (the
// curves' own rule). The anchor is peer_mac for an initiator module (device_type != 0) and my_mac
// for a responder; the tag is the other address. An angle counts only when it carries a reading:
// the absent marker and an angle of exactly 0 are "no new value" on the curve page (which holds
// the last reading there), so neither enters the figures.
//
// Figures of n values: count; mean; sample standard deviation (divisor n - 1, none for n = 1);
// minimum; maximum; median (p50) and 95th percentile (p95), both by linear interpolation between
// the closest ranks: with the values sorted x[0] <= ... <= x[n-1] and h = (n - 1) * p, the
// percentile is x[floor h] + (h - floor h) * (x[floor h + 1] - x[floor h]). With a reference r:
// bias = mean - r and RMSE = sqrt(sum((x - r)^2) / n).
//
// Output, exactly as `kavrelo-cli stats` prints it:
// - CSV, LF line ends. Header "anchor,tag,item,count,mean,std,min,max,p50,p95"; when any item has
//   a reference the header also ends in ",bias,rmse", and then every row has those two cells,
//   empty for items without a reference. Anchor and tag as "0x" + 4 upper-case hexadecimal
//   digits, item by its recording column name (distance_m, resp_azimuth_deg, resp_elevation_deg,
//   init_azimuth_deg, init_elevation_deg), count as an integer, every other number with 4
//   decimals; a figure that does not exist (any figure of 0 values, std of 1 value) is an empty
//   cell. Rows sorted by anchor, tag, then item in that order; every anchor and tag with a
//   counted sample has all five item rows, also those with count 0.
// - JSON: an array of objects with the same keys and order of rows; anchor, tag and item as
//   strings, count as an integer, the other figures as numbers rounded to 4 decimals, null where
//   the CSV cell is empty; bias and rmse present on every object exactly when the CSV has them.

#include "curves/statstally.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QJsonObject;
class QJsonValue;

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace uwb {

struct RangingSample;

// The figures' items, in the curve page's data item order.
enum StatsItem : int {
    StatsDistance = 0,      // metres
    StatsRespAzimuth = 1,   // degrees
    StatsRespElevation = 2,
    StatsInitAzimuth = 3,
    StatsInitElevation = 4,
};
constexpr int kStatsItemCount = 5;

// "distance_m", "resp_azimuth_deg", …; an empty string outside 0 … 4.
QString statsItemName(int item);

// An angle in hundredths of a degree carries a reading: neither 0 nor the absent marker.
bool angleCarriesValue(qint32 angleX100);

// The value of one item of a sample, in metres or degrees; false when the angle carries none.
bool statsItemValue(const RangingSample &sample, int item, double *value);

struct SummaryStats {
    qint64 count = 0;
    // NaN where the figure does not exist (all of them for count 0, stdDev for count 1).
    double mean = 0, stdDev = 0, min = 0, max = 0, p50 = 0, p95 = 0;
    bool hasReference = false;
    double reference = 0, bias = 0, rmse = 0;
};

// The figures of values (any order; non-finite values are left out). The vector is reordered.
SummaryStats summarizeValues(std::vector<double> &values, std::optional<double> reference = {});

// The whole-unit value of one item of a sample (centimetres, hundredths of a degree); false when
// the angle carries none.
bool statsItemUnits(const RangingSample &sample, int item, qint32 *units);

struct RangingStatsRow {
    quint16 anchor = 0;
    quint16 tag = 0;
    int item = StatsDistance;
    SummaryStats stats;
    // Mean RSSI in dBm of the samples behind the figures; NaN without any.
    double rssiMeanDbm = std::numeric_limits<double>::quiet_NaN();
};

// A reference per item, in the item's unit.
using StatsReferences = std::array<std::optional<double>, kStatsItemCount>;

// Collects samples and gives the rows described above, in memory that does not grow with the
// number of samples (see StatsTally).
class RangingStatsCollector
{
public:
    // Applies the sample rule above; returns whether the sample was counted.
    bool add(const RangingSample &sample);
    void clear();
    qint64 countedSamples() const { return m_counted; }
    QList<RangingStatsRow> rows(const StatsReferences &references = {}) const;

private:
    struct Group {
        quint16 anchor;
        quint16 tag;
        std::array<StatsTally, kStatsItemCount> values;
        std::array<qint64, kStatsItemCount> rssiX100Sums{};
    };
    std::vector<Group> m_groups; // sorted by anchor, tag
    qint64 m_counted = 0;
};

QString statsCsvHeader(bool withReference);
// Header and rows; the header has bias and rmse when any row has a reference.
QString statsCsv(const QList<RangingStatsRow> &rows);
// One CSV row (no line end), with or without the bias and rmse cells.
QString statsCsvRow(const RangingStatsRow &row, bool withReference);
QByteArray statsJson(const QList<RangingStatsRow> &rows);
// One row as a JSON object, with the keys of the CSV.
QJsonObject statsJsonObject(const RangingStatsRow &row, bool withReference);
// A figure as the CSV writes it (4 decimals, empty when it does not exist) and as JSON has it.
QString statsNumberCell(double value);
QJsonValue statsJsonNumber(double value);
// "0x" and 4 upper-case hexadecimal digits.
QString statsMacText(quint16 mac);

} // namespace uwb
