#pragma once

// Writes that find out whether their bytes reached the file. Qt's buffered writes can lose a
// failed flush (a small file written through a save file on a full disk commits as if complete)
// and a short write leaves "Unknown error" where the system said why, so every file and stream
// the programs write goes through here: bytes go to the descriptor directly, short writes are
// continued, and a failure carries the system's words ("No space left on device", "File too
// large", "Permission denied").

#include "link/regularfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace uwb {

// The system's words for an errno value.
QString systemErrorText(int error);

// Writes all `size` bytes to `fd`, going on after short writes and interruptions. False with
// `reason` set when the system refused; `written` (when given) counts the bytes that went out.
// `error` (when given) gets the errno value of the failure.
bool writeAllToDescriptor(int fd, const char *data, qint64 size, QString *reason, qint64 *written = nullptr,
                          int *error = nullptr);

// Appends `lines` (complete lines, each ending in '\n') to the end of the open file `fd`. When
// not all of them reach the file it is cut back to the end of the last line that did, so the
// file never ends in part of a line. `kept` gets the bytes of `lines` left in the file.
bool appendWholeLines(int fd, const QByteArray &lines, QString *reason, qint64 *kept = nullptr);

// Replaces the file at `path` by `bytes` only once every byte has reached the disk: they are
// written aside, synced and renamed over the old file. On failure the old file is left exactly
// as it was and `reason` says why. A FIFO, a device or a folder at the name is refused.
bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *reason);

// A file that grows by appending and stays open: recordings. Owns its descriptor.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // A regular file only (see openRegularFile); `options` say whether it is created or emptied.
    bool open(const QString &path, const RegularFileOptions &options, QString *reason);
    // Takes over `fd`, already open for writing (a duplicate of standard output).
    void adopt(int fd);
    bool isOpen() const { return m_fd >= 0; }

    // appendWholeLines() on this file; `kept` as there.
    bool appendLines(const QByteArray &lines, QString *reason, qint64 *kept = nullptr);
    // Closes the file; false when the system reports that earlier writes did not reach it.
    bool close(QString *reason = nullptr);

private:
    int m_fd = -1;
};

// A write-only device on a descriptor of this process (standard output), unbuffered. The first
// failure is kept, and everything written after it is refused, so a command can end with the
// reason once; a reader that went away (a closed pipe) is told apart, as tools end quietly then.
class CheckedOutputDevice : public QIODevice
{
public:
    explicit CheckedOutputDevice(int fd);
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }

    bool failed() const { return !m_failure.isEmpty(); }
    bool readerGone() const { return m_readerGone; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd;
    QString m_failure;
    bool m_readerGone = false;
};

// Writing to a closed pipe becomes the error EPIPE instead of ending the process.
void ignoreBrokenPipeSignal();

} // namespace uwb
