// A session folder: one recording per module, read file by file onto one time line.

#include "playback/recordingframes.h"
#include "playback/recordingloader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace uwb {

QStringList sessionRecordingFiles(const QString &folder)
{
    const QDir dir(folder);
    QStringList files;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries)
        files.append(entry.filePath());
    return files;
}

RecordingParse parseSession(const QString &folder, const LoadOptions &options, QStringList *files)
{
    const QStringList paths = sessionRecordingFiles(folder);
    if (files)
        *files = paths;
    RecordingParse result;
    if (paths.isEmpty()) {
        result.problem = RecordingProblem::NoRows;
        result.errorText = QStringLiteral("文件夹中没有定位录制文件。");
        return result;
    }
    qint64 totalBytes = 0;
    for (const QString &path : paths)
        totalBytes += QFileInfo(path).size();
    qint64 doneBytes = 0;
    LoadOptions each = options;
    if (options.progress) {
        // One bar for the whole session.
        each.progress = [&](qint64 read, qint64) { return options.progress(doneBytes + read, totalBytes); };
    }
    const RecordingRowSink keep = [&result](const PlaybackFrame &frame) { result.frames.append(frame); };
    result.sizeAtOpen = 0;
    for (const QString &path : paths) {
        const RecordingStream stream = streamRecording(path, keep, each);
        doneBytes += QFileInfo(path).size();
        if (stream.cancelled) {
            result.frames = {};
            result.cancelled = true;
            result.errorText = stream.errorText;
            return result;
        }
        // A module that recorded nothing leaves a file with its header alone.
        if (!stream.ok && stream.rows == 0 && stream.problem == RecordingProblem::NoRows) {
            result.skippedRows += stream.skippedRows;
            continue;
        }
        if (!stream.ok) {
            result.frames = {};
            result.skippedRows = 0;
            result.errorText = QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), stream.errorText);
            result.problem = stream.problem;
            result.problemDetail = stream.problemDetail;
            return result;
        }
        result.skippedRows += stream.skippedRows;
        result.sizeAtOpen += std::max<qint64>(stream.sizeAtOpen, 0);
        result.grewWhileLoading = result.grewWhileLoading || stream.grewWhileLoading;
    }
    if (result.frames.isEmpty()) {
        result.problem = RecordingProblem::NoRows;
        result.errorText = noUsableRowsText();
        return result;
    }
    finishFrames(result.frames);
    result.ok = true;
    return result;
}

} // namespace uwb
