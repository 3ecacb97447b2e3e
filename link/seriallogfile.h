#pragma once

// The serial page's daily log file: "<appdir>/logs/NAVRIX_serial_config_yyyyMMdd.log", or
// "<temp>/NAVRIX_logs/..." when the application directory is unknown. Each entry is one
// line "[yyyy-MM-dd HH:mm:ss.zzz] text" in UTF-8 ending in CR LF.
//
// The file stays open between entries, but every entry checks that the path still names
// the open file and reopens it otherwise, so a removed or renamed log is recreated and a
// new day starts a new file exactly as if the file were opened for every entry.
//
// The file is never written through a symbolic link at its own name and must be a regular file
// of this user. When entries cannot be written (no folder, a refused file, a write error, or less
// free space than the guard keeps) they are dropped, and one notice per cause, and one when
// writing works again, is handed to the owner to show.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include "link/privatelogpath.h"

namespace uwb {

class LogTimeStamp;

// The folder that gets "logs" for a program in `programDir`: that folder, unless this user can
// write neither to it nor to its logs/ (a system-wide install, /usr/bin); then `userDataDir`, so
// an installed program still keeps its log. `writable` replaces the access check in tests.
QString logBaseDirectory(const QString &programDir, const QString &userDataDir,
                         bool (*writable)(const QString &path) = nullptr);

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
    // Put into the file's name when several modules log into one folder ("..._<tag>_yyyyMMdd.log");
    // empty (the default) keeps the single module's name.
    void setNameTag(const QString &tag);

    QString directoryPath() const;
    QString pathForDay(const QString &dayTag) const;
    // Path of the entry written at `stamp`.
    QString pathAt(const LogTimeStamp &stamp);

    // Writes one entry; an entry that cannot be written is dropped (see takeNotices()).
    void write(const LogTimeStamp &stamp, const QString &text);
    void close();

    // Opens the file for `stamp` now: why it cannot be written, or empty. The cause found here is
    // not noticed again.
    QString probe(const LogTimeStamp &stamp);
    // "[SYS]" lines about the log itself: once per cause when entries cannot be written, once
    // when they can again.
    bool hasNotices() const { return !m_notices.isEmpty(); }
    QStringList takeNotices();

    // Free space of the file system of a folder, in bytes; replaceable for tests.
    struct Space {
        qint64 available = -1;
        qint64 total = -1;
    };
    using SpaceQuery = std::function<Space(const QString &dir)>;
    void setSpaceQuery(SpaceQuery query, int checkIntervalMs = kSpaceCheckMs);
    // Writing stops while less than this is free: 1 GiB, or 2 % of a smaller file system.
    static qint64 spaceToKeep(qint64 totalBytes);

    // Between beginBatch() and the matching endBatch() entries are collected and written
    // together (per file, in order), so a burst of frames read in one go costs one write
    // instead of one per line. Batches nest.
    void beginBatch();
    void endBatch();

private:
    static constexpr int kSpaceCheckMs = 1000;
    static constexpr qsizetype kSpaceCheckBytes = 64 * 1024;

    bool usesSharedTemporaryDirectory() const { return m_appDir.isEmpty(); }
    bool ensureOpen(const QString &path, QString *reason);
    bool spaceLow(QString *reason, qsizetype bytes);
    void failed(const QString &cause, const QString &notice);
    void succeeded(const QString &path);
    void invalidatePathCache();
    void writeLine(const QString &path, const QByteArray &line);
    void flushBatch();

    QString m_appDir;
    QString m_tempDir;
    QString m_nameTag;
    QString m_cachedDay;
    QString m_cachedPath;
    QFile m_file;
    QString m_openPath;
    FileIdentity m_openIdentity;
    int m_batchDepth = 0;
    QByteArray m_batch;
    QString m_batchPath;

    QString m_failureCause; // empty while entries are written
    bool m_pausedForSpace = false;
    QStringList m_notices;
    SpaceQuery m_spaceQuery;
    int m_spaceCheckMs = kSpaceCheckMs;
    QElapsedTimer m_sinceSpaceCheck;
    qsizetype m_bytesSinceSpaceCheck = 0;
    Space m_space;
};

} // namespace uwb
