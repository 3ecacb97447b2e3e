#include "link/privatelogpath.h"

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

bool ensurePrivateDirectory(const QString &dirPath)
{
    if (dirPath.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(dirPath);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        const QString parent = QFileInfo(dirPath).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

bool openPrivateFileForAppend(QFile &file, const QString &filePath)
{
    const QByteArray native = QFile::encodeName(filePath);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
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
bool ensurePrivateDirectory(const QString &dirPath)
{
    return !dirPath.isEmpty() && QDir().mkpath(dirPath) && !QFileInfo(dirPath).isSymLink();
}

bool openPrivateFileForAppend(QFile &file, const QString &filePath)
{
    if (QFileInfo(filePath).isSymLink())
        return false;
    file.setFileName(filePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

FileIdentity identityOfOpenFile(const QFile &) { return {}; }
FileIdentity identityOfPath(const QString &, bool) { return {}; }

#endif

} // namespace uwb
