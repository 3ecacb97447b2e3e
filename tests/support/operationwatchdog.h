#pragma once

// A time bound for an operation that must not block (opening a FIFO, reading a device) and has
// to run on the test's own thread (it touches widgets). Should the operation still run after the
// bound, the watchdog opens the FIFOs it was given from both ends at once, which releases an
// open() or read() waiting there, and records the time-out so that the test fails; an operation
// that still does not return (an endless read) ends the test program instead of hanging the suite.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace testsupport {

class OperationWatchdog
{
public:
    explicit OperationWatchdog(int boundMs, QStringList fifos = {})
        : m_fifos(std::move(fifos))
    {
#ifdef Q_OS_UNIX
        std::signal(SIGPIPE, SIG_IGN); // a released writer gets EPIPE, not the end of the test
#endif
        m_thread = std::thread([this, boundMs] { watch(boundMs); });
    }
    ~OperationWatchdog() { finish(); }
    OperationWatchdog(const OperationWatchdog &) = delete;
    OperationWatchdog &operator=(const OperationWatchdog &) = delete;

    // The operation returned; true when it did so within the bound.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return !m_timedOut;
    }

private:
    void watch(int boundMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_done; }))
            return;
        m_timedOut = true;
#ifdef Q_OS_UNIX
        QList<int> held;
        for (const QString &fifo : m_fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                held.append(fd);
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; });
        for (int fd : held)
            ::close(fd); // a reader released from open() now reads the end of the file
#endif
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_done; })) {
            std::fprintf(stderr, "FAIL: an operation still ran %d ms after its bound\n", boundMs);
            std::_Exit(3);
        }
    }

    QStringList m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_timedOut = false;
    std::thread m_thread;
};

} // namespace testsupport
