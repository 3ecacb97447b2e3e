// stats: the ranging statistics of a recording, as the curves core computes and writes them.

#include "cli/clicommands.h"

#include "cli/recordingstats.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <QIODevice>

namespace uwb::cli {
namespace {

int writeStats(const RecordingStats &stats, const QString &source, const CliRequest &request, const CliOutput &io)
{
    if (!stats.ok) {
        io.message(QStringLiteral("cannot read %1: %2").arg(source, stats.errorText));
        return ExitCannotOpen;
    }
    io.out.write(request.json ? statsJson(stats.rows) : statsCsv(stats.rows).toUtf8());
    return ExitOk;
}

} // namespace

int runStats(const CliRequest &request, const CliOutput &io)
{
    StatsReferences references;
    if (request.hasReference)
        references[StatsDistance] = request.referenceM;
    if (request.file == standardStreamName()) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            io.message(QStringLiteral("cannot read standard input: %1").arg(in.errorString()));
            return ExitCannotOpen;
        }
        return writeStats(statsFromRecording(in, references), QStringLiteral("standard input"), request, io);
    }
    const QFileInfo info(request.file);
    if (!info.exists() || !info.isReadable()) {
        io.message(QStringLiteral("cannot open %1: %2")
                       .arg(request.file, info.exists() ? QStringLiteral("Permission denied")
                                                        : QStringLiteral("No such file or directory")));
        return ExitCannotOpen;
    }
    return writeStats(statsFromRecording(request.file, references), request.file, request, io);
}

} // namespace uwb::cli
