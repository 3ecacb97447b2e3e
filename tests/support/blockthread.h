#pragma once

// What a long paint or a slow dialog does to the GUI thread: nothing else runs on it meanwhile,
// no event is processed. The block lasts until another thread shows what the test waits for,
// not a fixed time, so a slow machine gets a longer stall instead of a weaker one; the cap only
// keeps a fault from hanging the test (it then fails its own checks).

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

// True once done() held, false when the cap ran out first.
template <typename Done>
bool blockThreadUntil(Done done, int capMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= capMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

// Counts the complete lines of a growing file that contain a marker, reading only what was added
// since the last call (safe while another thread appends to the file).
class GrowingFileLines
{
public:
    GrowingFileLines(const QString &path, QByteArray marker)
        : m_file(path)
        , m_marker(std::move(marker))
    {
    }

    int count()
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return m_count;
        m_pending += m_file.readAll();
        const qsizetype end = m_pending.lastIndexOf('\n') + 1;
        for (qsizetype at = m_pending.indexOf(m_marker); at >= 0 && at < end; at = m_pending.indexOf(m_marker, at + 1))
            ++m_count;
        m_pending.remove(0, end);
        return m_count;
    }

private:
    QFile m_file;
    QByteArray m_marker;
    QByteArray m_pending;
    int m_count = 0;
};

} // namespace testsupport
