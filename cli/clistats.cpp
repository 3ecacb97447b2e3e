// stats: the ranging statistics of a recording, as the curves core computes and writes them.

#include "cli/clicommands.h"

#include "cli/recordingstats.h"

#include <QFileInfo>
#include <QIODevice>

namespace uwb::cli {

// Checks the file first so that a missing path and an unreadable one get different messages; a
// loader failure later also ends in ExitCannotOpen. Nothing is written to io.out unless the
// figures were computed.
int runStats(const CliRequest &request, const CliOutput &io)
{
    const QFileInfo info(request.file);
    if (!info.exists() || !info.isReadable()) {
        io.message(QStringLiteral("cannot open %1: %2")
                       .arg(request.file, info.exists() ? QStringLiteral("Permission denied")
                                                        : QStringLiteral("No such file or directory")));
        return ExitCannotOpen;
    }
    // Without a reference in the request the map stays empty; otherwise referenceM is filed under
    // StatsDistance alone.
    StatsReferences references;
    if (request.hasReference)
        references[StatsDistance] = request.referenceM;
    const RecordingStats stats = statsFromRecording(request.file, references);
    if (!stats.ok) {
        io.message(QStringLiteral("cannot read %1: %2").arg(request.file, stats.errorText));
        return ExitCannotOpen;
    }
    io.out.write(request.json ? statsJson(stats.rows) : statsCsv(stats.rows).toUtf8());
    return ExitOk;
}

} // namespace uwb::cli
