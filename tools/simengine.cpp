/*
 * Each timer tick makes one pass: read what the peer sent, let the core queue frames for the
 * present time, write what the terminal takes, then print the log. The phase moves from Running to
 * Draining to Done and never back; finish() is the one way into Done. A failed read or write ends
 * the run with code 1, the other endings give 0. start() must come first, since the phase times
 * are read from its clock.
 */
#include "tools/simengine.h"

#include "tools/simpty.h"

#include <cstdio>

namespace sim {
namespace {

constexpr int kTickMs = 5;
constexpr qint64 kLingerNs = 300'000'000;     // after the last byte, time for the reader to drain
constexpr qint64 kMaxDrainNs = 3'000'000'000; // give up on a reader that does not read

void printErr(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ModuleSimulator::ModuleSimulator(const SimOptions &options, PtyMaster &pty, QObject *parent)
    : QObject(parent), m_options(options), m_pty(pty), m_core(options)
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ModuleSimulator::onTick);
}

void ModuleSimulator::start()
{
    m_clock.start();
    m_tick.start();
}

void ModuleSimulator::stop()
{
    if (m_phase == Phase::Running) {
        m_phase = Phase::Draining;
        m_drainStartNs = m_clock.nsecsElapsed();
    } else if (m_phase == Phase::Draining) {
        finish(0);
    }
}

void ModuleSimulator::onTick()
{
    if (m_phase == Phase::Done)
        return;
    const qint64 now = m_clock.nsecsElapsed();
    // A negative delay means no unplugging; 0 closes the terminal on the first tick.
    if (m_options.unplugAfterMs >= 0 && now >= m_options.unplugAfterMs * 1'000'000) {
        // Pulled cable: whatever is still queued is lost.
        m_pty.close();
        finish(0);
        return;
    }
    // stop() only switches to Draining here, so the rest of this tick still reads and writes but
    // makes no new frames.
    if (m_phase == Phase::Running && m_options.durationS > 0 && now >= qint64(m_options.durationS * 1e9))
        stop();

    const bool connected = m_pty.peerConnected();
    if (connected) {
        QByteArray incoming;
        QString error;
        if (m_pty.readAvailable(incoming, &error) < 0) {
            printErr(error);
            finish(1);
            return;
        }
        if (!incoming.isEmpty())
            m_core.receive(incoming);
    }
    if (m_phase == Phase::Running) {
        if (connected)
            m_core.produce(now);
        else
            m_core.idle(now);
    }
    // False means writePending() has already called finish(), which printed the log and closed the
    // terminal.
    if (connected && !writePending())
        return;
    printLog();

    if (m_phase == Phase::Draining) {
        if (!connected || now - m_drainStartNs > kMaxDrainNs) {
            finish(0);
        } else if (m_core.output().isEmpty()) {
            // The first tick that finds the queue empty just notes the time. Later ticks wait
            // until 300 ms have passed, about 60 ticks.
            if (m_drainedAtNs < 0)
                m_drainedAtNs = now;
            else if (now - m_drainedAtNs >= kLingerNs)
                finish(0);
        }
    }
}

bool ModuleSimulator::writePending()
{
    OutputQueue &out = m_core.output();
    const QVector<qsizetype> pieces = m_core.faults().writePieces(out.size());
    for (qsizetype piece : pieces) {
        QString error;
        const qint64 n = m_pty.write(out.data(), piece, &error);
        if (n < 0) {
            printErr(error);
            finish(1);
            return false;
        }
        // Only accepted bytes leave the queue, so a short write loses nothing.
        out.consume(n);
        if (n < piece)
            break; // terminal buffer full: the rest waits for the next tick
    }
    return true;
}

void ModuleSimulator::printLog()
{
    const QStringList lines = m_core.takeLog();
    for (const QString &line : lines)
        printErr(line);
}

void ModuleSimulator::finish(int exitCode)
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_tick.stop();
    // Remaining log lines go out first, so that the summary stays the last line.
    printLog();
    m_pty.close();
    printErr(m_core.summaryLine());
    emit finished(exitCode);
}

} // namespace sim
