#include "link/checkedwrite.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uwb {

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

// Where the next write of `fd` lands: the end for a file opened to append, else its offset.
qint64 writePosition(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
    }
    return qint64(::lseek(fd, 0, SEEK_CUR));
}

// Data that reached the disk cache can still fail on its way to the disk (a network file
// system, a quota): the sync says so. A descriptor that cannot be synced has nothing to wait for.
bool syncDescriptor(int fd, QString *reason)
{
    if (::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return true;
    setReason(reason, systemErrorText(errno));
    return false;
}

} // namespace

QString systemErrorText(int error)
{
    // strerror_r comes in two forms; Qt's wrapper picks the right one.
    return qt_error_string(error);
}

bool writeAllToDescriptor(int fd, const char *data, qint64 size, QString *reason, qint64 *written, int *error)
{
    qint64 done = 0;
    int failure = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A regular file or a pipe that takes nothing without an error: nothing more will go.
        failure = n < 0 ? errno : EIO;
        break;
    }
    if (written)
        *written = done;
    if (error)
        *error = failure;
    if (failure == 0)
        return true;
    setReason(reason, systemErrorText(failure));
    return false;
}

bool appendWholeLines(int fd, const QByteArray &lines, QString *reason, qint64 *kept)
{
    const qint64 start = writePosition(fd);
    qint64 written = 0;
    if (writeAllToDescriptor(fd, lines.constData(), lines.size(), reason, &written)) {
        if (kept)
            *kept = lines.size();
        return true;
    }
    // The part of a line that got out goes again; the lines before it stay.
    const qint64 lastLineEnd = written > 0 ? lines.lastIndexOf('\n', written - 1) : -1;
    const qint64 keep = lastLineEnd + 1;
    if (kept)
        *kept = keep;
    if (start >= 0 && keep < written) {
        const int savedErrno = errno;
        if (::ftruncate(fd, off_t(start + keep)) == 0)
            ::lseek(fd, off_t(start + keep), SEEK_SET);
        else if (kept)
            *kept = written; // the file could not be cut: what it holds stays as written
        errno = savedErrno;
    }
    return false;
}

bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    const QString special = nonRegularFileReason(path);
    if (!special.isEmpty()) {
        setReason(reason, special);
        return false;
    }
    // The save file would say only that the existing file "is not writable".
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0) {
        setReason(reason, systemErrorText(errno));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setReason(reason, file.errorString());
        return false;
    }
    // Past Qt's buffer, straight to the descriptor: a failed flush of a small buffered write
    // goes unreported by the save file and would be committed.
    const int fd = int(file.handle());
    if (fd < 0 || !writeAllToDescriptor(fd, bytes.constData(), bytes.size(), reason) || !syncDescriptor(fd, reason)) {
        if (fd < 0)
            setReason(reason, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Nothing is left in a buffer (the file is unbuffered); checked all the same before the commit.
    if (!file.flush()) {
        setReason(reason, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setReason(reason, file.errorString());
        return false;
    }
    return true;
}

AppendFile::~AppendFile()
{
    close();
}

bool AppendFile::open(const QString &path, const RegularFileOptions &options, QString *reason)
{
    close();
    m_fd = openRegularDescriptor(path, true, options, reason);
    return m_fd >= 0;
}

void AppendFile::adopt(int fd)
{
    close();
    m_fd = fd;
}

bool AppendFile::appendLines(const QByteArray &lines, QString *reason, qint64 *kept)
{
    if (m_fd < 0) {
        setReason(reason, systemErrorText(EBADF));
        if (kept)
            *kept = 0;
        return false;
    }
    return appendWholeLines(m_fd, lines, reason, kept);
}

bool AppendFile::close(QString *reason)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    // Not retried on EINTR: the descriptor is gone either way on Linux.
    if (::close(fd) == 0)
        return true;
    setReason(reason, systemErrorText(errno));
    return false;
}

CheckedOutputDevice::CheckedOutputDevice(int fd)
    : m_fd(fd)
{
}

bool CheckedOutputDevice::open(OpenMode mode)
{
    return QIODevice::open((mode & ~ReadOnly) | WriteOnly | Unbuffered);
}

qint64 CheckedOutputDevice::writeData(const char *data, qint64 size)
{
    if (failed())
        return -1;
    QString reason;
    int error = 0;
    if (writeAllToDescriptor(m_fd, data, size, &reason, nullptr, &error))
        return size;
    m_failure = reason;
    m_readerGone = error == EPIPE;
    setErrorString(reason);
    return -1;
}

void ignoreBrokenPipeSignal()
{
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace uwb
