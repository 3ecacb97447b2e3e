#pragma once

// Reads a position recording (the recorder's CSV) back for replay, line by line. Tolerates any
// column order, extra columns, letter case in the header, quoted fields, a byte-order mark and
// both forms of the time, distance and angle columns; unreadable rows are skipped and counted.

#include "link/rangingsample.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QIODevice;

namespace uwb {

// One loaded row; 56 bytes, so an hour at the line's limit (8.3 million rows) stays under 500 MB.
struct PlaybackFrame {
    qint64 timeMs = 0; // ms since the epoch
    qint64 relMs = 0;  // timeMs minus the recording's first time, never negative
    RangingSample sample;
};

// Why a recording could not be read, for callers that say it in their own words; `errorText`
// is the window's wording of it.
enum class RecordingProblem {
    None,
    Cancelled,
    CannotOpen,     // problemDetail: the system's reason
    Empty,
    HeaderTooLong,  // the first line is over 4 MiB
    MissingColumns, // problemDetail: the missing columns, comma-separated
    NoRows,         // no readable ranging row
};

struct RecordingParse {
    bool ok = false;
    bool cancelled = false;
    RecordingProblem problem = RecordingProblem::None;
    QString problemDetail;
    QList<PlaybackFrame> frames; // sorted by timeMs, equal times in file order
    qint64 skippedRows = 0;
    QString errorText;
    // The load stops at the size the file had when it was opened (-1: a stream without a size);
    // grewWhileLoading says that more had been written by the end.
    qint64 sizeAtOpen = -1;
    bool grewWhileLoading = false;

    qint64 durationMs() const { return frames.isEmpty() ? 0 : frames.constLast().relMs; }
};

// What a pass over a recording found, without its rows.
struct RecordingStream {
    bool ok = false;
    bool cancelled = false;
    RecordingProblem problem = RecordingProblem::None;
    QString problemDetail;
    qint64 rows = 0; // rows taken
    qint64 skippedRows = 0;
    QString errorText;
    qint64 sizeAtOpen = -1;
    bool grewWhileLoading = false;
};

// Called after every block read with the bytes read so far and the total (-1 when unknown);
// returning false cancels the load.
using LoadProgress = std::function<bool(qint64 bytesRead, qint64 totalBytes)>;

struct LoadOptions {
    LoadProgress progress;
    // Reads every row through splitCsvLine instead of the plain-ASCII fast path (tests compare both).
    bool generalPathOnly = false;
};

// Fields of one CSV line: double quotes group (two inside quotes give one), commas outside quotes
// separate, each field is trimmed; an empty line gives one empty field.
QStringList splitCsvLine(const QString &text);
// Trimmed, an optional leading '-', then 0x/0X hexadecimal, leading-0 octal or decimal; fails
// outside the signed 64-bit range.
bool parseIntegerCell(QStringView text, qint64 *value);
// A decimal number times 100, rounded half away from zero (12.345 gives 1235); fails when it is
// not a plain decimal (optionally with an exponent) or falls outside the signed 32-bit range.
bool parseDecimalX100(QStringView text, qint32 *value);
// Decimal ms, else local "yyyy-MM-dd HH:mm:ss.zzz", else ISO 8601 with milliseconds.
qint64 parseTimestampText(const QString &text, bool *ok);

RecordingParse parseRecording(const QString &path, const LoadOptions &options = {});
// The same for a device already open for reading.
RecordingParse parseRecording(QIODevice &device, const LoadOptions &options = {});
// The same for a file's bytes already in memory.
RecordingParse parseRecordingBytes(const QByteArray &bytes, const LoadOptions &options = {});

// A session folder: one recording per module, every "*.csv" file directly inside the folder.
// Its files in name order; empty when there are none (or the folder cannot be read).
QStringList sessionRecordingFiles(const QString &folder);
// The files of a session folder on one time line: every file's rows sorted together by time
// (equal times in file-name order, then row order), relMs from the earliest row of any file.
// A file without usable rows adds nothing; a file that cannot be read fails the load, its name
// in front of the loader's message ("%1：%2"); a folder without recordings gives
// "文件夹中没有定位录制文件。". `files` gets the files read.
RecordingParse parseSession(const QString &folder, const LoadOptions &options = {}, QStringList *files = nullptr);

// Every readable row in file order, handed to sink as it is read and not kept (relMs is 0): the
// memory does not grow with the recording. Failures and messages as parseRecording's.
using RecordingRowSink = std::function<void(const PlaybackFrame &)>;
RecordingStream streamRecording(const QString &path, const RecordingRowSink &sink, const LoadOptions &options = {});
RecordingStream streamRecording(QIODevice &device, const RecordingRowSink &sink, const LoadOptions &options = {});

} // namespace uwb
