#include "link/portopenfailure.h"

#include "link/portpermission.h"
#include "link/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uwb {
namespace {

QString commandOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readLine(256)).trimmed();
}

bool processLives(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The /proc scan: every descriptor of every process this user may look at.
qint64 pidHoldingOpen(const QByteArray &target)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    const qint64 self = ::getpid();
    qint64 found = 0;
    while (dirent *entry = ::readdir(proc)) {
        bool numeric = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QByteArray fdDir = "/proc/" + QByteArray(entry->d_name) + "/fd";
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds)
            continue;
        while (dirent *fd = ::readdir(fds)) {
            char link[4096];
            const QByteArray path = fdDir + '/' + fd->d_name;
            const ssize_t n = ::readlink(path.constData(), link, sizeof link);
            if (n == target.size() && QByteArray(link, int(n)) == target) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

// UUCP-style lock files ("LCK..ttyUSB0", a slash in the name as "_"), which Qt and minicom
// write: the first line is the holder's process id.
qint64 pidFromLockFile(const QString &devicePath)
{
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : QFileInfo(devicePath).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *dir : {"/run/lock", "/var/lock", "/var/spool/lock", "/tmp"}) {
        QFile lock(QString::fromLatin1(dir) + QStringLiteral("/LCK..") + name);
        QString reason;
        if (!openRegularFile(lock, lock.fileName(), QIODevice::ReadOnly, &reason))
            continue;
        const qint64 pid = lock.readLine(64).trimmed().toLongLong();
        if (processLives(pid) && pid != ::getpid())
            return pid;
    }
    return 0;
}

} // namespace

PortHolder findPortHolder(const QString &devicePath)
{
    PortHolder holder;
    const QByteArray canonical = QFile::encodeName(QFileInfo(devicePath).canonicalFilePath());
    if (!canonical.isEmpty())
        holder.pid = pidHoldingOpen(canonical);
    if (!holder.pid)
        holder.pid = pidFromLockFile(devicePath);
    if (holder.pid)
        holder.program = commandOf(holder.pid);
    return holder;
}

QString portOpenFailureText(const QString &portName, QSerialPort::SerialPortError error, const QString &systemText)
{
    const QString path = serialDevicePath(portName);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QStringLiteral("no such device") : systemText;
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("not a serial port (%1)").arg(fileKindName(st.st_mode).isEmpty()
                                                                ? QStringLiteral("a regular file")
                                                                : QStringLiteral("a ") + fileKindName(st.st_mode));
    // The port may report a lock it could not take before it tries the device; the device's
    // own refusal is what the user can act on (the permission hint says how).
    if (::access(native.constData(), R_OK | W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Without waiting (O_NONBLOCK) and without becoming its controlling terminal.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        const bool terminal = ::isatty(fd) == 1;
        ::close(fd);
        if (!terminal)
            return QStringLiteral("not a serial port (a character device that is not a terminal)");
    }
    if (error == QSerialPort::PermissionError) {
        // Access is granted, so the refusal is another program's hold on the port.
        const PortHolder holder = findPortHolder(path);
        if (holder.pid)
            return QStringLiteral("in use by %1 (pid %2)")
                .arg(holder.program.isEmpty() ? QStringLiteral("another program") : holder.program)
                .arg(holder.pid);
        return QStringLiteral("in use by another program");
    }
    return systemText;
}

} // namespace uwb
