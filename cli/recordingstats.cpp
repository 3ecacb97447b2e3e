#include "cli/recordingstats.h"

#include "cli/climessages.h"
#include "playback/recordingloader.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace uwb {

namespace {

// Row by row: the figures need no row kept, so a day's recording takes no more memory than a minute's.
// `source`: a path or an open device (standard input).
template <typename Source, typename Take>
bool passOver(Source &source, RecordingStats &out, Take take)
{
    const RecordingStream stream = streamRecording(source, take);
    if (!stream.ok) {
        out.errorText = cli::recordingProblemText(stream.problem, stream.problemDetail);
        return false;
    }
    out.loadedRows = stream.rows;
    out.skippedRows = stream.skippedRows;
    return true;
}

bool readReference(const QStringList &cells, int column, std::optional<double> fallback, std::optional<double> *out)
{
    const QString text = column >= 0 && column < cells.size() ? cells.at(column) : QString();
    if (text.isEmpty()) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

template <typename Source>
RecordingStats statsOf(Source &path, const StatsReferences &references)
{
    RecordingStats out;
    RangingStatsCollector collector;
    if (!passOver(path, out, [&collector](const PlaybackFrame &frame) { collector.add(frame.sample); }))
        return out;
    out.countedSamples = collector.countedSamples();
    out.rows = collector.rows(references);
    out.ok = true;
    return out;
}

template <typename Source>
RecordingStats accuracyOf(Source &path, const QList<AccuracyPoint> &points)
{
    RecordingStats out;
    AccuracyCollector collector(points);
    qint64 counted = 0;
    if (!passOver(path, out, [&](const PlaybackFrame &frame) {
            counted += collector.add(frame.sample, frame.timeMs) ? 1 : 0;
        }))
        return out;
    out.countedSamples = counted;
    out.points = collector.rows();
    out.ok = true;
    return out;
}

} // namespace

RecordingStats statsFromRecording(const QString &path, const StatsReferences &references)
{
    return statsOf(path, references);
}

RecordingStats statsFromRecording(QIODevice &device, const StatsReferences &references)
{
    return statsOf(device, references);
}

RecordingStats accuracyFromRecording(const QString &path, const QList<AccuracyPoint> &points)
{
    return accuracyOf(path, points);
}

RecordingStats accuracyFromRecording(QIODevice &device, const QList<AccuracyPoint> &points)
{
    return accuracyOf(device, points);
}

bool parseAccuracyPoints(const QByteArray &text, const AccuracyPoint &defaults, QList<AccuracyPoint> *points,
                         QString *errorText)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first().trimmed().isEmpty()) {
        *errorText = QStringLiteral("no header line");
        return false;
    }
    QString header = QString::fromUtf8(lines.first()).trimmed();
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    QHash<QString, int> column;
    const QStringList names = splitCsvLine(header);
    for (int i = 0; i < names.size(); ++i)
        column.insert(names.at(i).toLower(), i);
    const QStringList wanted = accuracyPointsFileHeader().split(QLatin1Char(','));
    QStringList missing;
    for (const QString &name : wanted) {
        if (!column.contains(name))
            missing << name;
    }
    if (!missing.isEmpty()) {
        *errorText = QStringLiteral("missing columns: %1").arg(missing.join(QStringLiteral(", ")));
        return false;
    }
    points->clear();
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines.at(n)).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = splitCsvLine(line);
        const auto cellAt = [&cells](int c) { return c < cells.size() ? cells.at(c) : QString(); };
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        AccuracyPoint p;
        bool fromOk = false;
        bool toOk = false;
        p.fromMs = parseTimestampText(cellAt(column.value(wanted.at(0))), &fromOk);
        p.toMs = parseTimestampText(cellAt(column.value(wanted.at(1))), &toOk);
        if (!fromOk || !toOk) {
            *errorText = where + QStringLiteral("cannot read the time %1")
                                     .arg(cellAt(column.value(wanted.at(fromOk ? 1 : 0))));
            return false;
        }
        if (p.fromMs > p.toMs) {
            *errorText = where + QStringLiteral("from is later than to");
            return false;
        }
        const struct {
            int column;
            std::optional<double> fallback;
            std::optional<double> *target;
        } refs[] = {{column.value(wanted.at(2)), defaults.referenceM, &p.referenceM},
                    {column.value(wanted.at(3)), defaults.referenceAzimuthDeg, &p.referenceAzimuthDeg},
                    {column.value(wanted.at(4)), defaults.referenceElevationDeg, &p.referenceElevationDeg}};
        for (const auto &r : refs) {
            if (!readReference(cells, r.column, r.fallback, r.target)) {
                *errorText = where + QStringLiteral("cannot read the reference %1").arg(cellAt(r.column));
                return false;
            }
        }
        points->append(p);
    }
    if (points->isEmpty()) {
        *errorText = QStringLiteral("no points");
        return false;
    }
    return true;
}

} // namespace uwb
