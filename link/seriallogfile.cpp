#include "link/seriallogfile.h"

#include "link/logtimestamp.h"

#include <QDir>

namespace uwb {

namespace {
constexpr qsizetype kMaxBatchBytes = 64 * 1024;
} // namespace

SerialLogFile::SerialLogFile(const QString &applicationDirectory)
    : m_appDir(applicationDirectory)
{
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
    return directoryPath() + QStringLiteral("/NAVRIX_serial_config_") + dayTag + QStringLiteral(".log");
}

QString SerialLogFile::pathAt(const LogTimeStamp &stamp)
{
    if (m_cachedPath.isEmpty() || stamp.dayTag() != m_cachedDay) {
        m_cachedDay = stamp.dayTag();
        m_cachedPath = pathForDay(m_cachedDay);
    }
    return m_cachedPath;
}

void SerialLogFile::close()
{
    m_file.close();
    m_openPath.clear();
    m_openIdentity = FileIdentity();
}

bool SerialLogFile::ensureOpen(const QString &path)
{
    const bool shared = usesSharedTemporaryDirectory();
    if (m_file.isOpen() && path == m_openPath && identityOfPath(path, !shared) == m_openIdentity)
        return true;
    close();

    const QString dir = directoryPath();
    if (shared) {
        if (!ensurePrivateDirectory(dir) || !openPrivateFileForAppend(m_file, path))
            return false;
    } else {
        if (!QDir().mkpath(dir))
            return false;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
    }
    m_openPath = path;
    m_openIdentity = identityOfOpenFile(m_file);
    return true;
}

void SerialLogFile::write(const LogTimeStamp &stamp, const QString &text)
{
    const QString &path = pathAt(stamp);
    QByteArray line;
    line.reserve(text.size() + 32);
    line += '[';
    line += stamp.dateTimeText().toLatin1();
    line += "] ";
    line += text.toUtf8();
    line += "\r\n";
    if (m_batchDepth == 0) {
        writeLine(path, line);
        return;
    }
    // A new day's file (or a moved location) starts after the lines of the old one.
    if (!m_batch.isEmpty() && path != m_batchPath)
        flushBatch();
    m_batchPath = path;
    m_batch += line;
    if (m_batch.size() >= kMaxBatchBytes)
        flushBatch();
}

void SerialLogFile::writeLine(const QString &path, const QByteArray &line)
{
    if (!ensureOpen(path))
        return;
    if (m_file.write(line) != line.size())
        close(); // try afresh with the next entry
}

void SerialLogFile::beginBatch()
{
    ++m_batchDepth;
}

void SerialLogFile::endBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flushBatch();
}

void SerialLogFile::flushBatch()
{
    if (m_batch.isEmpty())
        return;
    writeLine(m_batchPath, m_batch);
    m_batch.clear();
}

} // namespace uwb
