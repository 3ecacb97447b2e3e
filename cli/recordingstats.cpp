#include "cli/recordingstats.h"

#include "playback/recordingloader.h"

namespace uwb {

namespace {

RecordingStats statsOf(RecordingParse parse, const StatsReferences &references)
{
    RecordingStats out;
    if (!parse.ok) {
        out.errorText = parse.errorText;
        return out;
    }
    out.loadedRows = parse.frames.size();
    out.skippedRows = parse.skippedRows;
    RangingStatsCollector collector;
    for (const PlaybackFrame &frame : std::as_const(parse.frames))
        collector.add(frame.sample);
    parse.frames = {}; // the figures need only the collected values
    out.countedSamples = collector.countedSamples();
    out.rows = collector.rows(references);
    out.ok = true;
    return out;
}

} // namespace

RecordingStats statsFromRecording(const QString &path, const StatsReferences &references)
{
    return statsOf(parseRecording(path), references);
}

RecordingStats statsFromRecording(QIODevice &device, const StatsReferences &references)
{
    return statsOf(parseRecording(device), references);
}

} // namespace uwb
