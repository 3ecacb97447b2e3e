#pragma once

// Real full disks for the tests of failed writes: a small tmpfs (only when the tests run as root,
// as CI does), filled up to a chosen number of free bytes, and a file size limit (RLIMIT_FSIZE)
// set in a child process, with SIGXFSZ ignored so that a write past it fails with "File too
// large" instead of killing the child.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A tmpfs of `bytes` mounted on a temporary folder for as long as the object lives.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(qint64 bytes)
    {
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("a tmpfs needs root; the file size limit covers this case otherwise");
            return;
        }
        if (!m_dir.isValid()) {
            m_skip = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            m_skip = QStringLiteral("cannot mount a tmpfs here: %1").arg(qt_error_string(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    // Why there is none (for QSKIP).
    QString skipReason() const { return m_skip; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills the file system until only `freeBytes` (a multiple of its 4 KiB pages) are left.
    bool fillLeaving(qint64 freeBytes)
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // Whole pages back: a page half used by the filler would give the rest away too.
        const qint64 size = filler.size() / 4096 * 4096;
        return size >= freeBytes && filler.resize(size - freeBytes);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skip;
};

// In the child before its program starts: files cannot grow past `bytes`.
inline void limitFileSizeInChild(QProcess &process, qint64 bytes)
{
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN); // an ignored signal stays ignored across exec
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

// Runs `work` in a forked child and returns what it returned; "child failed" when the child did
// not end normally. The child's changes (limits, user) leave the test process as it was.
inline QByteArray runInChild(const std::function<QByteArray()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QByteArrayLiteral("child failed: no pipe");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return QByteArrayLiteral("child failed: no fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray result = work();
        for (qsizetype done = 0; done < result.size();) {
            const ssize_t n = ::write(fds[1], result.constData() + done, size_t(result.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            result.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArrayLiteral("child failed");
    return result;
}

// `work` in a child whose files cannot grow past `bytes`.
inline QByteArray runWithFileSizeLimit(qint64 bytes, const std::function<QByteArray()> &work)
{
    return runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return work();
    });
}

} // namespace testsupport
