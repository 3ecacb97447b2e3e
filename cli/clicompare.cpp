// compare: both ends of each anchor-tag pair across two recordings, as the curves core pairs
// and figures them; the recordings are read by the playback loader.

#include "cli/clicommands.h"
#include "cli/climessages.h"

#include "curves/bothends.h"
#include "link/hextext.h"
#include "playback/recordingloader.h"

#include <QFileInfo>
#include <QIODevice>

namespace uwb::cli {
namespace {

bool collect(const QString &path, BothEndsCollector &into, const CliOutput &io)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable()) {
        io.message(QStringLiteral("cannot open %1: %2")
                       .arg(path, info.exists() ? QStringLiteral("Permission denied")
                                                : QStringLiteral("No such file or directory")));
        return false;
    }
    const RecordingParse parse = parseRecording(path);
    if (!parse.ok) {
        io.message(QStringLiteral("cannot read %1: %2").arg(path, recordingProblemText(parse.problem, parse.problemDetail)));
        return false;
    }
    for (const PlaybackFrame &frame : parse.frames)
        into.add(frame.sample, frame.timeMs);
    return true;
}

} // namespace

int runCompare(const CliRequest &request, const CliOutput &io)
{
    BothEndsCollector first, second;
    if (!collect(request.file, first, io) || !collect(request.secondFile, second, io))
        return ExitCannotOpen;
    const QList<BothEndsRow> rows = compareSources(first, second);
    if (rows.isEmpty())
        io.message(QStringLiteral("no anchor-tag pair has its anchor end in one file and its tag end in the other"));
    for (const BothEndsRow &row : rows) {
        io.message(QStringLiteral("%1 %2: %3 pairs by %4 (ranging interval %5 ms)")
                       .arg(hextext::shortAddressText(row.key.anchor), hextext::shortAddressText(row.key.tag))
                       .arg(row.figures.pairs)
                       .arg(pairingRuleText(row.figures.rule))
                       .arg(row.figures.intervalMs, 0, 'f', 1));
    }
    io.out.write(request.json ? bothEndsJson(rows) : bothEndsCsv(rows).toUtf8());
    return ExitOk;
}

} // namespace uwb::cli
