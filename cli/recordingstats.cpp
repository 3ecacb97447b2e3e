#include "cli/recordingstats.h"

#include "playback/recordingloader.h"

namespace uwb {

RecordingStats statsFromRecording(const QString &path, const StatsReferences &references)
{
    RecordingStats out;
    RangingStatsCollector collector;
    // Row by row: the figures need no row kept, so a day's recording takes no more memory than a minute's.
    const RecordingStream stream =
        streamRecording(path, [&collector](const PlaybackFrame &frame) { collector.add(frame.sample); });
    if (!stream.ok) {
        out.errorText = stream.errorText;
        return out;
    }
    out.loadedRows = stream.rows;
    out.skippedRows = stream.skippedRows;
    out.countedSamples = collector.countedSamples();
    out.rows = collector.rows(references);
    out.ok = true;
    return out;
}

} // namespace uwb
