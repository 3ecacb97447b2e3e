#include "link/seriallogfile.h"

#include "link/checkedwrite.h"
#include "link/logtimestamp.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringEncoder>

#include <cstring>

namespace uwb {

namespace {
// A batch that reaches this size is written without waiting for endBatch(), so a long one does not
// keep growing in memory.
constexpr qsizetype kMaxBatchBytes = 64 * 1024;
constexpr qint64 kGiB = 1024 * 1024 * 1024;
constexpr qint64 kMiB = 1024 * 1024;

SerialLogFile::Space systemSpace(const QString &dir)
{
    const QStorageInfo info(dir);
    if (!info.isValid())
        return {};
    return {info.bytesAvailable(), info.bytesTotal()};
}
bool isWritablePath(const QString &path)
{
    return QFileInfo(path).isWritable();
}
} // namespace

// Keeps the program's folder if it, or a logs folder already in it, can be written; otherwise the
// log goes to the user's data folder. With either folder unknown there is nothing to choose
// between, and the program's folder is returned even when empty.
QString logBaseDirectory(const QString &programDir, const QString &userDataDir, bool (*writable)(const QString &))
{
    if (!writable)
        writable = &isWritablePath;
    if (programDir.isEmpty() || userDataDir.isEmpty())
        return programDir;
    if (writable(programDir) || writable(programDir + QStringLiteral("/logs")))
        return programDir;
    return userDataDir;
}

SerialLogFile::SerialLogFile(const QString &applicationDirectory)
    : m_appDir(applicationDirectory)
    , m_spaceQuery(&systemSpace)
{
}

// Two percent of the disk, but no more than 1 GiB: a 10 GiB disk keeps about 204 MiB, one of 50
// GiB or more keeps 1 GiB. An unknown size is treated like a large disk.
qint64 SerialLogFile::spaceToKeep(qint64 totalBytes)
{
    return totalBytes > 0 ? qMin(kGiB, totalBytes / 50) : kGiB;
}

void SerialLogFile::setSpaceQuery(SpaceQuery query, int checkIntervalMs)
{
    m_spaceQuery = query ? std::move(query) : SpaceQuery(&systemSpace);
    m_spaceCheckMs = checkIntervalMs;
    // The next write asks the new query at once instead of using the old one's answer.
    m_sinceSpaceCheck.invalidate();
}

QStringList SerialLogFile::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}

void SerialLogFile::failed(const QString &cause, const QString &notice)
{
    // The same cause again stays quiet; a different one is reported even if no write succeeded in
    // between.
    if (cause == m_failureCause)
        return;
    m_failureCause = cause;
    m_notices.append(notice);
}

void SerialLogFile::succeeded(const QString &path)
{
    if (m_failureCause.isEmpty())
        return;
    // The flag chooses the wording, so it is reset only after the notice is made.
    m_notices.append(m_pausedForSpace ? QStringLiteral("[SYS] Log resumed: %1").arg(path)
                                      : QStringLiteral("[SYS] Log writable again: %1").arg(path));
    m_failureCause.clear();
    m_pausedForSpace = false;
}

bool SerialLogFile::spaceLow(QString *reason, qsizetype bytes)
{
    // Asking the system costs a walk over the mount table: at most once per interval, and while
    // the log grows slowly only every tenth interval.
    m_bytesSinceSpaceCheck += bytes;
    const qint64 since = m_sinceSpaceCheck.isValid() ? m_sinceSpaceCheck.elapsed() : -1;
    // A negative value means never asked. With an interval of 1000 ms, the next query comes after
    // 1 s if kSpaceCheckBytes have been added by then, otherwise after 10 s at the latest write.
    if (since < 0 || (since >= m_spaceCheckMs
                      && (m_bytesSinceSpaceCheck >= kSpaceCheckBytes || since >= 10 * qint64(m_spaceCheckMs)))) {
        m_bytesSinceSpaceCheck = 0;
        // Asked where the file goes; before the folder exists, of the nearest existing parent.
        QString dir = directoryPath();
        // The last condition ends the climb at the root, which is its own parent.
        while (!dir.isEmpty() && !QFileInfo::exists(dir) && QFileInfo(dir).absolutePath() != dir)
            dir = QFileInfo(dir).absolutePath();
        m_space = m_spaceQuery(dir);
        m_sinceSpaceCheck.start();
    }
    if (m_space.available < 0 || m_space.total <= 0)
        return false; // unknown, or a file system without a size (procfs, some FUSE): nothing to guard
    const qint64 keep = spaceToKeep(m_space.total);
    if (m_space.available >= keep)
        return false;
    *reason = QStringLiteral("only %1 MiB free, less than %2 MiB")
                  .arg(m_space.available / kMiB)
                  .arg(keep / kMiB);
    return true;
}

SerialLogFile::~SerialLogFile()
{
    flushBatch();
}

void SerialLogFile::setApplicationDirectory(const QString &dir)
{
    m_appDir = dir;
    invalidatePathCache();
}

void SerialLogFile::setTemporaryDirectory(const QString &dir)
{
    m_tempDir = dir;
    invalidatePathCache();
}

void SerialLogFile::invalidatePathCache()
{
    flushBatch();
    m_cachedDay.clear();
    m_cachedPath.clear();
    // With the file closed, the next entry goes through the folder checks of ensureOpen() again.
    close();
}

QString SerialLogFile::directoryPath() const
{
    if (!usesSharedTemporaryDirectory())
        return m_appDir + QStringLiteral("/logs");
    const QString temp = m_tempDir.isEmpty() ? QDir::tempPath() : m_tempDir;
    return temp + QStringLiteral("/NAVRIX_logs");
}

QString SerialLogFile::pathForDay(const QString &dayTag) const
{
    const QString tag = m_nameTag.isEmpty() ? QString() : m_nameTag + QLatin1Char('_');
    return directoryPath() + QStringLiteral("/NAVRIX_serial_config_") + tag + dayTag + QStringLiteral(".log");
}

void SerialLogFile::setNameTag(const QString &tag)
{
    m_nameTag = tag;
    invalidatePathCache();
}

QString SerialLogFile::pathAt(const LogTimeStamp &stamp)
{
    if (m_cachedPath.isEmpty() || stamp.dayTag() != m_cachedDay) {
        m_cachedDay = stamp.dayTag();
        m_cachedPath = pathForDay(m_cachedDay);
    }
    // The returned string shares its data with the cache, so within a day write() can recognise
    // the path by its pointer.
    return m_cachedPath;
}

void SerialLogFile::close()
{
    m_file.close();
    m_openPath.clear();
    m_openIdentity = FileIdentity();
}

bool SerialLogFile::ensureOpen(const QString &path, QString *reason)
{
    const bool shared = usesSharedTemporaryDirectory();
    // The entry itself: a link put in place of the open file never matches it.
    if (m_file.isOpen() && path == m_openPath && identityOfPath(path, false) == m_openIdentity)
        return true;
    // Reached when the day's path changed or another file now stands at the path; the old handle
    // must go before the new file is opened.
    close();

    const QString dir = directoryPath();
    if (shared) {
        QString refused;
        if (!ensurePrivateDirectory(dir, &refused)) {
            *reason = refused.isEmpty() ? QStringLiteral("the folder %1 is not private to this user").arg(dir)
                                        : QStringLiteral("%1 is %2").arg(dir, refused);
            return false;
        }
        if (!openPrivateFileForAppend(m_file, path, reason))
            return false;
    } else {
        // The folder itself may be a link: a user may point it at another disk.
        if (!QDir().mkpath(dir)) {
            const QFileInfo info(dir);
            *reason = info.exists() && !info.isDir() ? QStringLiteral("%1 is not a folder").arg(dir)
                                                     : QStringLiteral("cannot create the folder %1").arg(dir);
            return false;
        }
        if (!openOwnFileForAppend(m_file, path, reason))
            return false;
    }
    m_openPath = path;
    // Recorded only after a successful open, for the comparison at the next write.
    m_openIdentity = identityOfOpenFile(m_file);
    return true;
}

namespace {
// "[stamp] text\r\n" in UTF-8 at the end of `out`, without a temporary per part.
void appendEntry(QByteArray &out, const LogTimeStamp &stamp, const QString &text)
{
    const QByteArray &time = stamp.dateTimeLatin1();
    const qsizetype at = out.size();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Room for the largest possible result: the brackets and space, the stamp, the encoder's upper
    // bound for the text, and the line end. The final resize cuts off what was not used.
    out.resize(at + 1 + time.size() + 2 + utf8.requiredSpace(text.size()) + 2);
    char *const start = out.data();
    char *p = start + at;
    *p++ = '[';
    std::memcpy(p, time.constData(), size_t(time.size()));
    p += time.size();
    *p++ = ']';
    *p++ = ' ';
    char *const textStart = p;
    p = utf8.appendToBuffer(p, text);
    if (utf8.hasError()) {
        // Broken UTF-16 (a lone surrogate): written as QString::toUtf8 writes it.
        const QByteArray bytes = text.toUtf8();
        std::memcpy(textStart, bytes.constData(), size_t(bytes.size()));
        p = textStart + bytes.size();
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(p - start);
}
} // namespace

void SerialLogFile::write(const LogTimeStamp &stamp, const QString &text)
{
    const QString &path = pathAt(stamp);
    // Outside a batch each entry goes to the file at once.
    if (m_batchDepth == 0) {
        QByteArray line;
        appendEntry(line, stamp, text);
        writeLine(path, line);
        return;
    }
    // A new day's file (or a moved location) starts after the lines of the old one.
    if (path.constData() != m_batchPath.constData() || path.size() != m_batchPath.size()) {
        // The pointer test above is only a shortcut; equal text in another buffer must not split
        // the batch. At midnight the lines gathered before it are written under the old path
        // first.
        if (!m_batch.isEmpty() && path != m_batchPath)
            flushBatch();
        m_batchPath = path;
    }
    appendEntry(m_batch, stamp, text);
    if (m_batch.size() >= kMaxBatchBytes)
        flushBatch();
}

// Tries the location without writing an entry, though it may create the folder and the file.
// Returns an empty text on success, else the reason.
QString SerialLogFile::probe(const LogTimeStamp &stamp)
{
    const QString path = pathAt(stamp);
    QString reason;
    if (spaceLow(&reason, 0)) {
        m_pausedForSpace = true;
        // Recorded without a notice, because the caller gets the reason directly; later writes
        // failing for the same cause then stay quiet.
        m_failureCause = QStringLiteral("space");
        return reason;
    }
    if (!ensureOpen(path, &reason)) {
        m_failureCause = reason;
        return reason;
    }
    succeeded(path);
    return QString();
}

void SerialLogFile::writeLine(const QString &path, const QByteArray &line)
{
    QString reason;
    if (spaceLow(&reason, line.size())) {
        // Nothing else stops: the page goes on, only the file waits for space.
        close();
        if (!m_pausedForSpace) {
            m_pausedForSpace = true;
            failed(QStringLiteral("space"),
                   QStringLiteral("[SYS] Log paused: %1 (%2); it resumes when space returns").arg(path, reason));
        }
        return;
    }
    if (!ensureOpen(path, &reason)) {
        m_pausedForSpace = false;
        failed(reason, QStringLiteral("[SYS] Log not writable: %1 (%2)").arg(path, reason));
        return;
    }
    // Straight to the descriptor, so a short write is named by the system and the log never
    // ends in part of a line.
    if (!appendWholeLines(int(m_file.handle()), line, &reason)) {
        close(); // try afresh with the next entry
        m_pausedForSpace = false;
        failed(reason, QStringLiteral("[SYS] Log not writable: %1 (%2)").arg(path, reason));
        return;
    }
    succeeded(path);
}

void SerialLogFile::beginBatch()
{
    ++m_batchDepth;
}

void SerialLogFile::endBatch()
{
    // Batches nest: only the outermost end writes, and an end without a begin is ignored.
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flushBatch();
}

void SerialLogFile::flushBatch()
{
    if (m_batch.isEmpty())
        return;
    writeLine(m_batchPath, m_batch);
    m_batch.resize(0); // keeps its room for the next batch
}

} // namespace uwb
