/*
 * Sets up a pseudo-terminal pair and moves bytes through its master end without blocking. open()
 * must succeed first: it puts the terminal in raw mode through a short-lived slave descriptor and
 * keeps only the master. After that peerConnected(), write() and readAvailable() work on that one
 * descriptor until close() or the destructor releases it.
 */
#include "tools/simpty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

QString errnoText(const char *what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

} // namespace

PtyMaster::~PtyMaster() { close(); }

bool PtyMaster::open(QString *error)
{
    // Reopening drops the earlier master first, so its descriptor does not leak.
    close();
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    // A program started from the same process (a test's kavrelo-cli) must not hold the master too,
    // or closing it here would not hang the line up.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        *error = errnoText("grantpt/unlockpt");
        ::close(fd);
        return false;
    }
    const char *name = ptsname(fd);
    if (!name) {
        *error = errnoText("ptsname");
        ::close(fd);
        return false;
    }
    // Copied at once, since ptsname() returns static storage that a later call may overwrite.
    const QString path = QString::fromLocal8Bit(name);
    // Raw mode lives in the terminal, not in the descriptor: it stays after the slave closes.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        *error = errnoText("open slave");
        ::close(fd);
        return false;
    }
    termios tio {};
    if (tcgetattr(slave, &tio) != 0) {
        *error = errnoText("tcgetattr");
        ::close(slave);
        ::close(fd);
        return false;
    }
    // Without raw mode the line discipline would echo, translate or interpret bytes of the binary
    // frames.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B921600);
    cfsetospeed(&tio, B921600);
    if (tcsetattr(slave, TCSANOW, &tio) != 0) {
        *error = errnoText("tcsetattr");
        ::close(slave);
        ::close(fd);
        return false;
    }
    ::close(slave);
    // Stored only after each step succeeded, so a failed open() leaves the object closed.
    m_fd = fd;
    m_slavePath = path;
    return true;
}

void PtyMaster::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close() harmless; the slave path is kept.
    m_fd = -1;
}

bool PtyMaster::peerConnected() const
{
    if (m_fd < 0)
        return false;
    // A zero timeout only samples the state. On Linux the hang-up shows once a slave has been
    // opened and closed, which open() has done.
    pollfd p {m_fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

qint64 PtyMaster::write(const char *data, qint64 size, QString *error)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // Zero means try again later: no byte was taken, so the caller must keep them all.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        *error = errnoText("write");
        return -1;
    }
}

qint64 PtyMaster::readAvailable(QByteArray &into, QString *error)
{
    if (m_fd < 0)
        return -1;
    qint64 total = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<qsizetype>(n));
            total += n;
            continue;
        }
        // A signal interrupted the call before any data arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: nobody holds the slave open; EAGAIN: nothing more for now.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)
            return total;
        *error = errnoText("read");
        // Bytes read in earlier rounds stay appended to `into`.
        return -1;
    }
}

} // namespace sim
