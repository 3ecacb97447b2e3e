#include "curves/rangingstats.h"

#include "link/rangingsample.h"
#include "link/recordformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace uwb {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expects an item from 0 to 4 and does no check of its own; statsItemName makes it first.
const char *itemColumn(int item)
{
    if (item == StatsDistance)
        return kRecordColumnNames[RecordDistanceM];
    // The angle table has no entry for distance, so it is indexed one lower: item 1 reads entry 0,
    // item 4 reads entry 3.
    return kRecordColumnNames[kRecordAngleColumns[item - 1].deg];
}

// Any item that is not one of the first three angles falls to the last one, so the caller has to
// settle distance and out-of-range items first, as statsItemValue does.
qint32 rawAngle(const RangingSample &s, int item)
{
    switch (item) {
    case StatsRespAzimuth:
        return s.angleRespAzimuth;
    case StatsRespElevation:
        return s.angleRespElevation;
    case StatsInitAzimuth:
        return s.angleInitAzimuth;
    default:
        return s.angleInitElevation;
    }
}

// Linear interpolation between the closest ranks; only the two ranks needed are put in place.
double percentile(std::vector<double> &v, double p)
{
    // Needs at least one value: size() is unsigned, and size() - 1 would wrap for an empty vector.
    // Ten values at p = 0.95 give h = 9 * 0.95 = 8.55, so rank 8 and fraction 0.55.
    const double h = double(v.size() - 1) * p;
    const auto lo = std::size_t(std::floor(h));
    const double frac = h - double(lo);
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(lo), v.end());
    const double a = v[lo];
    // A whole rank needs no neighbour, and the last rank has none to read.
    if (frac == 0.0 || lo + 1 >= v.size())
        return a;
    // After nth_element nothing behind position lo is smaller than v[lo], so the next rank is the
    // minimum of that tail. For 4, 1, 3, 2 at p = 0.5, h is 1.5, a is 2, b is 3 and the result
    // 2.5.
    const double b = *std::min_element(v.begin() + std::ptrdiff_t(lo) + 1, v.end());
    return a + frac * (b - a);
}

QString hex4(quint16 v)
{
    // Only the digits are put in upper case, so the prefix keeps its small x: 171 becomes "ab",
    // then "AB", then "0x00AB".
    return QStringLiteral("0x%1").arg(QString::number(v, 16).toUpper(), 4, QLatin1Char('0'));
}

// 4 decimals, no "-0.0000", empty for a figure that does not exist.
QString cell(double v)
{
    if (!std::isfinite(v))
        return QString();
    QString text = QString::number(v, 'f', 4);
    // A small negative value such as -0.00001 rounds to "-0.0000"; dropping the first character
    // leaves "0.0000".
    if (text == QLatin1String("-0.0000"))
        text.remove(0, 1);
    return text;
}

QJsonValue jsonNumber(double v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    // 2.34567 is scaled to 23456.7, rounded to 23457 and divided back to 2.3457.
    const double rounded = std::round(v * 10000.0) / 10000.0;
    // Negative zero compares equal to 0.0, so this also replaces it with plain zero.
    return QJsonValue(rounded == 0.0 ? 0.0 : rounded);
}

bool anyReference(const QList<RangingStatsRow> &rows)
{
    return std::any_of(rows.cbegin(), rows.cend(), [](const RangingStatsRow &r) { return r.stats.hasReference; });
}

} // namespace

QString statsItemName(int item)
{
    if (item < 0 || item >= kStatsItemCount)
        return QString();
    return QString::fromLatin1(itemColumn(item));
}

bool angleCarriesValue(qint32 angleX100)
{
    return angleX100 != 0 && angleX100 != kAngleAbsent;
}

bool statsItemUnits(const RangingSample &sample, int item, qint32 *units)
{
    if (item == StatsDistance) {
        *units = sample.distanceCm;
        return true;
    }
    if (item < 0 || item >= kStatsItemCount)
        return false;
    const qint32 raw = rawAngle(sample, item);
    if (!angleCarriesValue(raw))
        return false;
    *units = raw;
    return true;
}

bool statsItemValue(const RangingSample &sample, int item, double *value)
{
    qint32 units = 0;
    if (!statsItemUnits(sample, item, &units))
        return false;
    *value = units / 100.0;
    return true;
}

SummaryStats summarizeValues(std::vector<double> &values, std::optional<double> reference)
{
    // This has to come first: a NaN would break the ordering that the minimum, maximum and
    // percentiles rest on, and the count is meant for the values kept.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    SummaryStats s;
    s.count = qint64(values.size());
    s.hasReference = reference.has_value();
    s.reference = reference.value_or(0.0);
    // The reference is already stored at this point, so a row without values can have hasReference
    // set while its bias and rmse are NaN.
    if (values.empty()) {
        s.mean = s.stdDev = s.min = s.max = s.p50 = s.p95 = kNaN;
        s.bias = s.rmse = kNaN;
        return s;
    }
    const auto [minIt, maxIt] = std::minmax_element(values.cbegin(), values.cend());
    s.min = *minIt;
    s.max = *maxIt;
    double sum = 0;
    for (const double v : values)
        sum += v;
    // Rounding must not put the mean of equal values beside them, nor outside the range.
    s.mean = s.min == s.max ? s.min : std::clamp(sum / double(values.size()), s.min, s.max);
    if (values.size() < 2) {
        s.stdDev = kNaN;
    } else {
        double squares = 0;
        for (const double v : values)
            squares += (v - s.mean) * (v - s.mean);
        // For 1, 2, 3 the mean is 2 and the squares sum to 2, so the result is sqrt(2 / 2) = 1.
        // Equal values give exactly 0.
        s.stdDev = s.min == s.max ? 0.0 : std::sqrt(squares / double(values.size() - 1));
    }
    if (s.hasReference) {
        // The divisor is n here, not n - 1, as the reference is not estimated from the values. For
        // 2 and 4 with reference 2, bias is 1 and rmse is sqrt(4 / 2), about 1.41.
        double squares = 0;
        for (const double v : values)
            squares += (v - s.reference) * (v - s.reference);
        s.bias = s.mean - s.reference;
        s.rmse = std::sqrt(squares / double(values.size()));
    }
    // p95 first: the median's partition then only reorders what is left of it.
    s.p95 = percentile(values, 0.95);
    s.p50 = percentile(values, 0.5);
    return s;
}

bool RangingStatsCollector::add(const RangingSample &sample)
{
    if (!isCurveSample(sample))
        return false;
    const quint16 anchor = anchorIdOf(sample);
    const quint16 tag = tagIdOf(sample);
    const quint32 key = (quint32(anchor) << 16) | tag;
    auto at = std::lower_bound(m_groups.begin(), m_groups.end(), key, [](const Group &g, quint32 k) {
        return ((quint32(g.anchor) << 16) | g.tag) < k;
    });
    if (at == m_groups.end() || at->anchor != anchor || at->tag != tag)
        at = m_groups.insert(at, Group{anchor, tag, {}});
    for (int item = 0; item < kStatsItemCount; ++item) {
        qint32 units = 0;
        if (statsItemUnits(sample, item, &units)) {
            at->values[std::size_t(item)].add(units);
            at->rssiX100Sums[std::size_t(item)] += sample.rssiX100;
        }
    }
    ++m_counted;
    return true;
}

void RangingStatsCollector::clear()
{
    m_groups.clear();
    m_counted = 0;
}

QList<RangingStatsRow> RangingStatsCollector::rows(const StatsReferences &references) const
{
    QList<RangingStatsRow> out;
    out.reserve(qsizetype(m_groups.size()) * kStatsItemCount);
    for (const Group &g : m_groups) {
        for (int item = 0; item < kStatsItemCount; ++item) {
            const StatsTally &tally = g.values[std::size_t(item)];
            RangingStatsRow row{g.anchor, g.tag, item, tally.summary(references[std::size_t(item)])};
            if (tally.count() > 0)
                row.rssiMeanDbm = double(g.rssiX100Sums[std::size_t(item)]) / (100.0 * double(tally.count()));
            out.append(row);
        }
    }
    return out;
}

QString statsCsvHeader(bool withReference)
{
    QString header = QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95");
    if (withReference)
        header += QStringLiteral(",bias,rmse");
    return header;
}

QString statsCsvRow(const RangingStatsRow &row, bool withReference)
{
    const SummaryStats &s = row.stats;
    QStringList cells{hex4(row.anchor), hex4(row.tag), statsItemName(row.item), QString::number(s.count),
                      cell(s.mean), cell(s.stdDev), cell(s.min), cell(s.max), cell(s.p50), cell(s.p95)};
    if (withReference) {
        // A row with values but no reference holds bias and rmse as 0, not NaN, so the flag has to
        // be asked or the cells would read "0.0000".
        cells << (s.hasReference ? cell(s.bias) : QString()) << (s.hasReference ? cell(s.rmse) : QString());
    }
    return cells.join(QLatin1Char(','));
}

QString statsCsv(const QList<RangingStatsRow> &rows)
{
    const bool withReference = anyReference(rows);
    QString text = statsCsvHeader(withReference) + QLatin1Char('\n');
    for (const RangingStatsRow &row : rows)
        text += statsCsvRow(row, withReference) + QLatin1Char('\n');
    return text;
}

QString statsNumberCell(double value)
{
    return cell(value);
}

QJsonValue statsJsonNumber(double value)
{
    return jsonNumber(value);
}

QString statsMacText(quint16 mac)
{
    return hex4(mac);
}

QByteArray statsJson(const QList<RangingStatsRow> &rows)
{
    const bool withReference = anyReference(rows);
    QJsonArray array;
    for (const RangingStatsRow &row : rows)
        array.append(statsJsonObject(row, withReference));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QJsonObject statsJsonObject(const RangingStatsRow &row, bool withReference)
{
    const SummaryStats &s = row.stats;
    QJsonObject o{{QStringLiteral("anchor"), hex4(row.anchor)},
                  {QStringLiteral("tag"), hex4(row.tag)},
                  {QStringLiteral("item"), statsItemName(row.item)},
                  {QStringLiteral("count"), s.count},
                  {QStringLiteral("mean"), jsonNumber(s.mean)},
                  {QStringLiteral("std"), jsonNumber(s.stdDev)},
                  {QStringLiteral("min"), jsonNumber(s.min)},
                  {QStringLiteral("max"), jsonNumber(s.max)},
                  {QStringLiteral("p50"), jsonNumber(s.p50)},
                  {QStringLiteral("p95"), jsonNumber(s.p95)}};
    if (withReference) {
        o.insert(QStringLiteral("bias"), s.hasReference ? jsonNumber(s.bias) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("rmse"), s.hasReference ? jsonNumber(s.rmse) : QJsonValue(QJsonValue::Null));
    }
    return o;
}

} // namespace uwb
