#pragma once

// The serial page's daily log file: "<appdir>/logs/NAVRIX_serial_config_yyyyMMdd.log", or
// "<temp>/NAVRIX_logs/..." when the application directory is unknown. Each entry is one
// line "[yyyy-MM-dd HH:mm:ss.zzz] text" in UTF-8 ending in CR LF.
//
// The file stays open between entries, but every entry checks that the path still names
// the open file and reopens it otherwise, so a removed or renamed log is recreated and a
// new day starts a new file exactly as if the file were opened for every entry.

#include <QFile>
#include <QString>

#include "link/privatelogpath.h"

namespace uwb {

class LogTimeStamp;

class SerialLogFile
{
public:
    // `applicationDirectory` is where the "logs" folder goes; empty means "unknown".
    explicit SerialLogFile(const QString &applicationDirectory);
    ~SerialLogFile();
    SerialLogFile(const SerialLogFile &) = delete;
    SerialLogFile &operator=(const SerialLogFile &) = delete;

    void setApplicationDirectory(const QString &dir);
    // The shared temporary directory used when the application directory is empty;
    // empty (the default) means the system's.
    void setTemporaryDirectory(const QString &dir);

    QString directoryPath() const;
    QString pathForDay(const QString &dayTag) const;
    // Path of the entry written at `stamp`.
    QString pathAt(const LogTimeStamp &stamp);

    // Writes one entry; an entry that cannot be written is dropped silently.
    void write(const LogTimeStamp &stamp, const QString &text);
    void close();

    // Between beginBatch() and the matching endBatch() entries are collected and written
    // together (per file, in order), so a burst of frames read in one go costs one write
    // instead of one per line. Batches nest.
    void beginBatch();
    void endBatch();

private:
    bool usesSharedTemporaryDirectory() const { return m_appDir.isEmpty(); }
    bool ensureOpen(const QString &path);
    void invalidatePathCache();
    void writeLine(const QString &path, const QByteArray &line);
    void flushBatch();

    QString m_appDir;
    QString m_tempDir;
    QString m_cachedDay;
    QString m_cachedPath;
    QFile m_file;
    QString m_openPath;
    FileIdentity m_openIdentity;
    int m_batchDepth = 0;
    QByteArray m_batch;
    QString m_batchPath;
};

} // namespace uwb
