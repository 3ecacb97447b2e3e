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
    : QObject(parent), m_options(options), m_ptys{&pty}, m_single(std::make_unique<ModuleSimCore>(options))
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ModuleSimulator::onTick);
}

ModuleSimulator::ModuleSimulator(const SimOptions &options, const QVector<PtyMaster *> &ptys, QObject *parent)
    : QObject(parent), m_options(options), m_ptys(ptys), m_network(std::make_unique<NetworkSimCore>(options))
{
    Q_ASSERT(m_ptys.size() == m_network->moduleCount());
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ModuleSimulator::onTick);
}

ModuleSimulator::~ModuleSimulator() = default;

ModuleSimCore &ModuleSimulator::core(int index) { return m_network ? m_network->core(index) : *m_single; }

const ModuleSimCore &ModuleSimulator::core(int index) const
{
    return m_network ? m_network->core(index) : *m_single;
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
    if (m_options.unplugAfterMs >= 0 && now >= m_options.unplugAfterMs * 1'000'000) {
        // Pulled cable: whatever is still queued is lost.
        for (PtyMaster *pty : std::as_const(m_ptys))
            pty->close();
        finish(0);
        return;
    }
    if (m_phase == Phase::Running && m_options.durationS > 0 && now >= qint64(m_options.durationS * 1e9))
        stop();

    QVector<bool> connected(moduleCount(), false);
    for (int i = 0; i < moduleCount(); ++i) {
        connected[i] = m_ptys.at(i)->peerConnected();
        if (!connected.at(i))
            continue;
        QByteArray incoming;
        QString error;
        if (m_ptys.at(i)->readAvailable(incoming, &error) < 0) {
            printErr(error);
            finish(1);
            return;
        }
        if (!incoming.isEmpty())
            core(i).receive(incoming);
    }
    if (m_phase == Phase::Running) {
        if (m_network)
            m_network->produce(now, connected);
        else if (connected.at(0))
            m_single->produce(now);
        else
            m_single->idle(now);
    }
    for (int i = 0; i < moduleCount(); ++i) {
        if (connected.at(i) && !writePending(i))
            return;
    }
    printLog();

    if (m_phase == Phase::Draining) {
        if (!connected.contains(true) || now - m_drainStartNs > kMaxDrainNs) {
            finish(0);
        } else if (allWritten()) {
            if (m_drainedAtNs < 0)
                m_drainedAtNs = now;
            else if (now - m_drainedAtNs >= kLingerNs)
                finish(0);
        }
    }
}

bool ModuleSimulator::allWritten() const
{
    for (int i = 0; i < moduleCount(); ++i) {
        if (m_ptys.at(i)->peerConnected() && !core(i).output().isEmpty())
            return false;
    }
    return true;
}

bool ModuleSimulator::writePending(int index)
{
    ModuleSimCore &c = core(index);
    OutputQueue &out = c.output();
    const QVector<qsizetype> pieces = c.faults().writePieces(out.size());
    for (qsizetype piece : pieces) {
        QString error;
        const qint64 n = m_ptys.at(index)->write(out.data(), piece, &error);
        if (n < 0) {
            printErr(error);
            finish(1);
            return false;
        }
        out.consume(n);
        if (n < piece)
            break; // terminal buffer full: the rest waits for the next tick
    }
    return true;
}

void ModuleSimulator::printLog()
{
    for (int i = 0; i < moduleCount(); ++i) {
        const QStringList lines = core(i).takeLog();
        for (const QString &line : lines)
            printErr(line);
    }
}

QStringList ModuleSimulator::summaryLines() const
{
    if (!m_network)
        return {m_single->summaryLine()};
    QStringList lines;
    for (int i = 0; i < moduleCount(); ++i) {
        lines.append(networkModuleName(m_network->module(i)) + QLatin1Char(' ') + core(i).summaryLine());
    }
    return lines;
}

void ModuleSimulator::finish(int exitCode)
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_tick.stop();
    printLog();
    for (PtyMaster *pty : std::as_const(m_ptys))
        pty->close();
    for (const QString &line : summaryLines())
        printErr(line);
    emit finished(exitCode);
}

} // namespace sim
