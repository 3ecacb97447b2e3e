// stats: the ranging statistics of a recording, as the curves core computes and writes them.

#include "cli/clicommands.h"

#include "cli/recordingstats.h"
#include "link/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cstdio>

namespace uwb::cli {

int runStats(const CliRequest &request, const CliOutput &io)
{
    const bool fromStdin = request.file == standardStreamName();
    const QFileInfo info(request.file);
    if (!fromStdin && (!info.exists() || !info.isReadable())) {
        io.message(QStringLiteral("cannot open %1: %2")
                       .arg(request.file, info.exists() ? QStringLiteral("Permission denied")
                                                        : QStringLiteral("No such file or directory")));
        return ExitCannotOpen;
    }
    AccuracyPoint given;
    if (request.hasReference)
        given.referenceM = request.referenceM;
    given.referenceAzimuthDeg = request.referenceAzimuthDeg;
    given.referenceElevationDeg = request.referenceElevationDeg;
    QList<AccuracyPoint> points;
    if (!request.points.isEmpty()) {
        QFile file;
        QString reason;
        if (!openRegularFile(file, request.points, QIODevice::ReadOnly, &reason)) {
            io.message(QStringLiteral("cannot open %1: %2").arg(request.points, reason));
            return ExitCannotOpen;
        }
        QString error;
        if (!parseAccuracyPoints(file.readAll(), given, &points, &error)) {
            io.message(QStringLiteral("cannot read %1: %2").arg(request.points, error));
            return ExitCannotOpen;
        }
    }
    QFile in;
    if (fromStdin && !in.open(stdin, QIODevice::ReadOnly)) {
        io.message(QStringLiteral("cannot read standard input: %1").arg(in.errorString()));
        return ExitCannotOpen;
    }
    const RecordingStats stats =
        fromStdin ? (points.isEmpty() ? statsFromRecording(in, given.references()) : accuracyFromRecording(in, points))
                  : (points.isEmpty() ? statsFromRecording(request.file, given.references())
                                      : accuracyFromRecording(request.file, points));
    if (!stats.ok) {
        io.message(QStringLiteral("cannot read %1: %2")
                       .arg(fromStdin ? QStringLiteral("standard input") : request.file, stats.errorText));
        return ExitCannotOpen;
    }
    if (!points.isEmpty())
        io.out.write(request.json ? accuracyJson(stats.points) : accuracyCsv(stats.points).toUtf8());
    else
        io.out.write(request.json ? statsJson(stats.rows) : statsCsv(stats.rows).toUtf8());
    return ExitOk;
}

} // namespace uwb::cli
