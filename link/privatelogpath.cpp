/*
 * Prepares the folder and the files that log lines are appended to, and identifies the file behind
 * a path or an open handle. On Unix both open functions share one helper, which examines the
 * opened descriptor before a QFile takes it over; only the private variant narrows the permissions
 * to the owner. Device and inode numbers let a caller tell whether a path still leads to the file
 * it has open. Elsewhere both open functions behave alike and identities carry no numbers.
 */
#include "link/privatelogpath.h"

#include "link/regularfile.h"

#include <QDir>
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

#ifdef Q_OS_UNIX

bool ensurePrivateDirectory(const QString &dirPath, QString *reason)
{
    if (dirPath.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(dirPath);
    struct stat st {};
    // lstat() does not follow a link, so a symbolic link to a folder fails the directory test
    // below. Errors other than a missing entry end the attempt here.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        const QString parent = QFileInfo(dirPath).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        // EEXIST means something appeared at the path since the first lstat(). The second one
        // fetches its details, so it passes through the same type and owner tests.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (reason)
            *reason = QStringLiteral("not a folder: %1").arg(fileKindName(unsigned(st.st_mode)));
        return false;
    }
    if (st.st_uid != ::geteuid())
        return false;
    // Mode 0755 leaves 055 under the mask and is cut to 0700; 0700 leaves 0 and stays untouched.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

bool openForAppend(QFile &file, const QString &filePath, mode_t mode, bool makePrivate, QString *reason)
{
    RegularFileOptions options;
    options.create = true;
    options.append = true;
    options.noFollow = true;
    options.createMode = int(mode);
    // A FIFO or a device at the log's name is refused here instead of blocking the next line.
    const int fd = openRegularDescriptor(filePath, true, options, reason);
    if (fd < 0)
        return false;
    // Owner and mode are taken from the descriptor, not the path, so they describe the file that
    // will be written even if the name is replaced meanwhile. The message is built before close(),
    // which may change errno.
    struct stat st {};
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = qt_error_string(errno);
    else if (st.st_uid != ::geteuid())
        refused = QStringLiteral("the file belongs to another user");
    else if (makePrivate && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        refused = qt_error_string(errno);
    if (!refused.isEmpty()) {
        ::close(fd);
        setReason(reason, refused);
        return false;
    }
    // On success the QFile owns the descriptor and closes it. Unbuffered hands each write straight
    // to the system.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        setReason(reason, file.errorString());
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool openPrivateFileForAppend(QFile &file, const QString &filePath, QString *reason)
{
    return openForAppend(file, filePath, 0600, true, reason);
}

bool openOwnFileForAppend(QFile &file, const QString &filePath, QString *reason)
{
    return openForAppend(file, filePath, 0666, false, reason);
}

FileIdentity identityOfOpenFile(const QFile &file)
{
    FileIdentity id;
    struct stat st {};
    const int fd = file.handle();
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        id.device = static_cast<quint64>(st.st_dev);
        id.inode = static_cast<quint64>(st.st_ino);
        id.valid = true;
    }
    return id;
}

FileIdentity identityOfPath(const QString &path, bool followLinks)
{
    FileIdentity id;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // For a symbolic link, stat() identifies its target and lstat() the link itself.
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (rc == 0) {
        id.device = static_cast<quint64>(st.st_dev);
        id.inode = static_cast<quint64>(st.st_ino);
        id.valid = true;
    }
    return id;
}

#else

// Without POSIX ownership there is nothing stronger to check than existence.
bool ensurePrivateDirectory(const QString &dirPath, QString *)
{
    return !dirPath.isEmpty() && QDir().mkpath(dirPath) && !QFileInfo(dirPath).isSymLink();
}

bool openPrivateFileForAppend(QFile &file, const QString &filePath, QString *reason)
{
    if (QFileInfo(filePath).isSymLink()) {
        if (reason)
            *reason = QStringLiteral("the file is a symbolic link");
        return false;
    }
    file.setFileName(filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

bool openOwnFileForAppend(QFile &file, const QString &filePath, QString *reason)
{
    return openPrivateFileForAppend(file, filePath, reason);
}

FileIdentity identityOfOpenFile(const QFile &) { return {}; }
FileIdentity identityOfPath(const QString &, bool) { return {}; }

#endif

} // namespace uwb
