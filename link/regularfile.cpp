/*
 * Opens regular files only and turns each refusal into a text for the caller. On Unix,
 * openRegularFile takes a descriptor from openRegularDescriptor, which checks the entry both
 * before and after opening it, and then hands that descriptor to the QFile. Elsewhere the path is
 * checked through QFileInfo and opened by QFile itself, and openRegularDescriptor always fails.
 */
#include "link/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace uwb {

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

} // namespace

#ifdef Q_OS_UNIX

QString fileKindName(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return QString();
    case S_IFIFO: return QStringLiteral("FIFO");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFBLK: return QStringLiteral("block device");
    case S_IFDIR: return QStringLiteral("directory");
    case S_IFSOCK: return QStringLiteral("socket");
    case S_IFLNK: return QStringLiteral("symbolic link");
    default: return QStringLiteral("special file");
    }
}

namespace {

// Call this only for a mode that is not regular: fileKindName gives an empty name for a regular
// file, which would leave the message without its kind.
QString refusalForMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("the file is a symbolic link");
    return QStringLiteral("not a regular file: %1").arg(fileKindName(unsigned(mode)));
}

} // namespace

QString nonRegularFileReason(const QString &path, bool followLinks)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // A failed lookup also gives an empty reason, so a missing or unreachable entry is left to the
    // later open, which either creates it or reports the system's error.
    if (rc != 0 || S_ISREG(st.st_mode))
        return QString();
    return refusalForMode(st.st_mode);
}

int openRegularDescriptor(const QString &path, bool write, const RegularFileOptions &options, QString *reason)
{
    // Looked at first, so a device is not even opened: opening a terminal or a serial port can
    // change its lines, and a FIFO opened for reading would wait for a writer.
    const QString refused = nonRegularFileReason(path, !options.noFollow);
    if (!refused.isEmpty()) {
        setReason(reason, refused);
        return -1;
    }
    // O_NONBLOCK keeps open() from waiting if a FIFO has taken the name since the lookup, O_NOCTTY
    // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    int flags = (write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (options.create)
        flags |= O_CREAT;
    if (options.truncate)
        flags |= O_TRUNC;
    if (options.append)
        flags |= O_APPEND;
    if (options.noFollow)
        flags |= O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags, mode_t(options.createMode));
    if (fd < 0) {
        // Saved at once, because the lookup below makes system calls that can overwrite errno.
        const int error = errno;
        // The entry may have been replaced since it was looked at (a FIFO without a reader
        // refuses a non-blocking writer with ENXIO): name what is there now.
        const QString now = nonRegularFileReason(path, !options.noFollow);
        if (!now.isEmpty())
            setReason(reason, now);
        else if (error == ELOOP && options.noFollow)
            setReason(reason, QStringLiteral("the file is a symbolic link"));
        else
            setReason(reason, qt_error_string(error));
        return -1;
    }
    // The descriptor is tied to the file that was actually opened, so this check holds even if the
    // name was given to another entry after the first lookup.
    struct stat st {};
    QString failure;
    if (::fstat(fd, &st) != 0)
        failure = qt_error_string(errno);
    else if (!S_ISREG(st.st_mode))
        failure = refusalForMode(st.st_mode);
    if (failure.isEmpty()) {
        // A regular file never waits; the flag goes so that reads and writes behave as usual.
        const int current = ::fcntl(fd, F_GETFL);
        // Only the O_NONBLOCK bit is cleared; the other status flags, such as O_APPEND, are
        // written back as they were read.
        if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0)
            failure = qt_error_string(errno);
    }
    // Every failure after a successful open ends here, so the descriptor is closed once and the
    // caller gets -1.
    if (!failure.isEmpty()) {
        ::close(fd);
        setReason(reason, failure);
        return -1;
    }
    return fd;
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason,
                     const RegularFileOptions &options)
{
    // Closed before anything can fail, so a false return never leaves the previous file open in
    // it.
    file.close();
    const bool write = mode.testFlag(QIODevice::WriteOnly);
    const int fd = openRegularDescriptor(path, write, options, reason);
    if (fd < 0)
        return false;
    QIODevice::OpenMode qtMode = write ? QIODevice::WriteOnly : QIODevice::ReadOnly;
    qtMode |= mode & (QIODevice::Text | QIODevice::Unbuffered);
    if (options.append && write)
        qtMode |= QIODevice::Append;
    // With AutoCloseHandle the QFile owns the descriptor once this succeeds. Until then it belongs
    // to this function, which therefore closes it on failure.
    if (!file.open(fd, qtMode, QFileDevice::AutoCloseHandle)) {
        setReason(reason, file.errorString());
        ::close(fd);
        return false;
    }
    return true;
}

#else

// Without POSIX file kinds: what Qt can tell, then a plain open.
QString fileKindName(unsigned)
{
    return QStringLiteral("special file");
}

QString nonRegularFileReason(const QString &path, bool followLinks)
{
    const QFileInfo info(path);
    if (!followLinks && info.isSymLink())
        return QStringLiteral("the file is a symbolic link");
    // A missing entry gives no reason here either, so creating a new file is not refused.
    if (!info.exists() || info.isFile())
        return QString();
    return QStringLiteral("not a regular file: %1")
        .arg(info.isDir() ? QStringLiteral("directory") : QStringLiteral("special file"));
}

int openRegularDescriptor(const QString &, bool, const RegularFileOptions &, QString *reason)
{
    setReason(reason, QStringLiteral("not supported on this system"));
    return -1;
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason,
                     const RegularFileOptions &options)
{
    file.close();
    const QString refused = nonRegularFileReason(path, !options.noFollow);
    if (!refused.isEmpty()) {
        setReason(reason, refused);
        return false;
    }
    const bool write = mode.testFlag(QIODevice::WriteOnly);
    // Append and Truncate would both create a missing file, so its absence has to be reported
    // before QFile opens the path.
    if (write && !options.create && !QFileInfo::exists(path)) {
        setReason(reason, QStringLiteral("No such file or directory"));
        return false;
    }
    QIODevice::OpenMode qtMode = write ? QIODevice::WriteOnly : QIODevice::ReadOnly;
    qtMode |= mode & (QIODevice::Text | QIODevice::Unbuffered);
    if (write)
        qtMode |= options.append ? QIODevice::Append : options.truncate ? QIODevice::Truncate : QIODevice::ExistingOnly;
    file.setFileName(path);
    if (file.open(qtMode))
        return true;
    setReason(reason, file.errorString());
    return false;
}

#endif

} // namespace uwb
