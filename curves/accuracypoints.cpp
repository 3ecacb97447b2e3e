#include "curves/accuracypoints.h"

#include "link/rangingsample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

namespace uwb {

namespace {

QString optionalCell(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

} // namespace

StatsReferences AccuracyPoint::references() const
{
    StatsReferences refs;
    refs[StatsDistance] = referenceM;
    refs[StatsRespAzimuth] = refs[StatsInitAzimuth] = referenceAzimuthDeg;
    refs[StatsRespElevation] = refs[StatsInitElevation] = referenceElevationDeg;
    return refs;
}

AccuracyCollector::AccuracyCollector(const QList<AccuracyPoint> &points)
    : m_points(points)
    , m_collectors(std::size_t(points.size()))
{
}

bool AccuracyCollector::add(const RangingSample &sample, qint64 timeMs)
{
    bool taken = false;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        if (m_points.at(i).contains(timeMs))
            taken = m_collectors[std::size_t(i)].add(sample) || taken;
    }
    return taken;
}

void AccuracyCollector::appendPoint(const AccuracyPoint &point)
{
    m_points.append(point);
    m_collectors.emplace_back();
}

void AccuracyCollector::removePoint(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    m_points.removeAt(index);
    m_collectors.erase(m_collectors.begin() + index);
}

void AccuracyCollector::setPoint(int index, const AccuracyPoint &point)
{
    if (index >= 0 && index < m_points.size())
        m_points[index] = point;
}

QList<AccuracyPointRows> AccuracyCollector::rows() const
{
    QList<AccuracyPointRows> out;
    for (qsizetype i = 0; i < m_points.size(); ++i)
        out.append({m_points.at(i), m_collectors[std::size_t(i)].rows(m_points.at(i).references())});
    return out;
}

QList<AccuracyTableRow> accuracyTableRows(const AccuracyPointRows &point, int pointIndex, quint16 anchor,
                                          quint16 tag)
{
    QList<AccuracyTableRow> out;
    const StatsReferences refs = point.point.references();
    for (const RangingStatsRow &row : point.rows) {
        if (row.anchor != anchor || row.tag != tag)
            continue;
        const std::optional<double> &reference = refs[std::size_t(row.item)];
        if (row.item == StatsDistance || (reference && row.stats.count > 0))
            out.append({pointIndex, row.item, reference, row.stats, row.rssiMeanDbm});
    }
    if (out.isEmpty()) // the pair gave nothing in the range: its distance row still shows
        out.append({pointIndex, StatsDistance, refs[StatsDistance], StatsTally().summary(refs[StatsDistance]), qQNaN()});
    return out;
}

QString accuracyCsvHeader()
{
    return QStringLiteral("point,from,to,") + statsCsvHeader(true) + QStringLiteral(",rssi_mean_dbm");
}

QString accuracyCsv(const QList<AccuracyPointRows> &points)
{
    QString text = accuracyCsvHeader() + QLatin1Char('\n');
    for (qsizetype p = 0; p < points.size(); ++p) {
        const AccuracyPoint &point = points.at(p).point;
        const QString prefix = QStringLiteral("%1,%2,%3,").arg(p + 1).arg(point.fromMs).arg(point.toMs);
        for (const RangingStatsRow &row : points.at(p).rows)
            text += prefix + statsCsvRow(row, true) + QLatin1Char(',') + statsNumberCell(row.rssiMeanDbm)
                + QLatin1Char('\n');
    }
    return text;
}

QByteArray accuracyJson(const QList<AccuracyPointRows> &points)
{
    QJsonArray array;
    for (qsizetype p = 0; p < points.size(); ++p) {
        const AccuracyPoint &point = points.at(p).point;
        for (const RangingStatsRow &row : points.at(p).rows) {
            QJsonObject o = statsJsonObject(row, true);
            o.insert(QStringLiteral("point"), qint64(p + 1));
            o.insert(QStringLiteral("from"), point.fromMs);
            o.insert(QStringLiteral("to"), point.toMs);
            o.insert(QStringLiteral("rssi_mean_dbm"), statsJsonNumber(row.rssiMeanDbm));
            array.append(o);
        }
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString accuracyPointsFileHeader()
{
    return QStringLiteral("from,to,reference_m,reference_azimuth_deg,reference_elevation_deg");
}

QString accuracyPointsFile(const QList<AccuracyPoint> &points)
{
    QString text = accuracyPointsFileHeader() + QLatin1Char('\n');
    for (const AccuracyPoint &p : points) {
        text += QStringList{QString::number(p.fromMs), QString::number(p.toMs), optionalCell(p.referenceM),
                            optionalCell(p.referenceAzimuthDeg), optionalCell(p.referenceElevationDeg)}
                    .join(QLatin1Char(','))
            + QLatin1Char('\n');
    }
    return text;
}

} // namespace uwb
