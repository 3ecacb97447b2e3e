#pragma once

// The ranging figures of a position recording: the playback loader's rows through the statistics
// of the curves core. Here, where both are used, so that neither page reaches into the other.

#include "curves/accuracypoints.h"
#include "curves/rangingstats.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace uwb {

struct RecordingStats {
    bool ok = false;
    QString errorText;        // why the file cannot be read (in English)
    QList<RangingStatsRow> rows;
    QList<AccuracyPointRows> points; // with points: the figures of each
    qint64 loadedRows = 0;    // rows the loader read
    qint64 skippedRows = 0;   // rows it could not read
    qint64 countedSamples = 0; // loaded rows that passed the sample rule
};

// The figures of a position recording, read by the playback loader (with its messages on failure).
RecordingStats statsFromRecording(const QString &path, const StatsReferences &references = {});
// The figures of each point's range of the recording.
RecordingStats accuracyFromRecording(const QString &path, const QList<AccuracyPoint> &points);
// The same two from an open device (standard input).
RecordingStats statsFromRecording(QIODevice &device, const StatsReferences &references = {});
RecordingStats accuracyFromRecording(QIODevice &device, const QList<AccuracyPoint> &points);

// A points file (header from,to,reference_m,reference_azimuth_deg,reference_elevation_deg in any
// order and letter case, times as ms since the epoch or as the recording's time text, empty
// reference cells allowed). `defaults` fill empty reference cells. False with the reason in
// errorText ("line 3: ...").
bool parseAccuracyPoints(const QByteArray &text, const AccuracyPoint &defaults, QList<AccuracyPoint> *points,
                         QString *errorText);

} // namespace uwb
