#pragma once

// The ranging figures of a position recording: the playback loader's rows through the statistics
// of the curves core. Here, where both are used, so that neither page reaches into the other.

#include "curves/rangingstats.h"

#include <QList>
#include <QString>

class QIODevice;

namespace uwb {

struct RecordingStats {
    bool ok = false;
    QString errorText;        // the loader's message when the file cannot be read
    QList<RangingStatsRow> rows;
    qint64 loadedRows = 0;    // rows the loader read
    qint64 skippedRows = 0;   // rows it could not read
    qint64 countedSamples = 0; // loaded rows that passed the sample rule
};

// The figures of a position recording, read by the playback loader (with its messages on failure).
RecordingStats statsFromRecording(const QString &path, const StatsReferences &references = {});
// The same from an open device (standard input).
RecordingStats statsFromRecording(QIODevice &device, const StatsReferences &references = {});

} // namespace uwb
