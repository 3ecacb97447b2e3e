#pragma once

#include "loadedwait.h"

// The real kavrelo-module-sim program for end-to-end tests: started on its pseudo-terminal,
// whose path it prints as the first line on stdout, and stopped again when the test ends.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

namespace simtest {

// ctest sets KAVRELO_SIM to the simulator's path; empty when the test runs on its own.
inline QString simulatorProgram()
{
    return qEnvironmentVariable("KAVRELO_SIM");
}

// Called in the simulator's process before it starts: it is sent SIGTERM (and ends as on Ctrl+C)
// when the process that started it dies, so a crashed test leaves no simulator running.
inline void endWhenParentDies()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

inline void startEndingWithParent(QProcess &sim, const QStringList &arguments)
{
    sim.setChildProcessModifier(&endWhenParentDies);
    sim.start(simulatorProgram(), arguments);
}

// Starts the simulator and returns its terminal's path, or an empty text when it did not start.
inline QString startSimulator(QProcess &sim, const QStringList &arguments, int timeoutMs = kLoadedWaitMs)
{
    startEndingWithParent(sim, arguments);
    if (!sim.waitForStarted(timeoutMs))
        return {};
    QElapsedTimer clock;
    clock.start();
    while (!sim.canReadLine() && sim.state() == QProcess::Running && clock.elapsed() < timeoutMs)
        sim.waitForReadyRead(100);
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    if (!path.startsWith(QLatin1String("/dev/"))) {
        qWarning("no terminal path from the simulator: %s", qPrintable(path));
        return {};
    }
    return path;
}

// One module of a simulated network, as the simulator announces it ("path role mac").
struct NetworkTerminal
{
    QString path;
    QString role;  // "RESP" or "INIT"
    quint16 mac = 0;
};

// Starts the simulator with --network among `arguments` and returns its `count` terminals, or an
// empty list when it did not announce them all.
inline QList<NetworkTerminal> startNetwork(QProcess &sim, const QStringList &arguments, int count,
                                           int timeoutMs = kLoadedWaitMs)
{
    startEndingWithParent(sim, arguments);
    if (!sim.waitForStarted(timeoutMs))
        return {};
    QList<NetworkTerminal> terminals;
    QElapsedTimer clock;
    clock.start();
    while (terminals.size() < count && clock.elapsed() < timeoutMs) {
        if (!sim.canReadLine()) {
            if (sim.state() != QProcess::Running)
                break;
            sim.waitForReadyRead(100);
            continue;
        }
        const QStringList parts = QString::fromLocal8Bit(sim.readLine()).trimmed().split(QLatin1Char(' '));
        bool ok = false;
        const quint16 mac = parts.size() == 3 ? quint16(parts.at(2).toUShort(&ok, 16)) : 0;
        if (!ok || !parts.at(0).startsWith(QLatin1String("/dev/"))) {
            qWarning("not a terminal line from the simulator: %s", qPrintable(parts.join(QLatin1Char(' '))));
            return {};
        }
        terminals.append({parts.at(0), parts.at(1), mac});
    }
    return terminals.size() == count ? terminals : QList<NetworkTerminal>{};
}

// The value of one item of the simulator's closing summary ("sent ranging=12 ext=3 ..."), -1 if absent.
inline qint64 summaryValue(const QString &summary, const QString &name)
{
    for (const QString &item : summary.split(QLatin1Char(' '))) {
        if (item.startsWith(name + QLatin1Char('=')))
            return item.mid(name.size() + 1).toLongLong();
    }
    return -1;
}

// The last line the simulator wrote to stderr (its summary once it has ended).
inline QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last()).trimmed();
}

// A simulator that is stopped (SIGTERM, then kill) when it goes out of scope.
class Simulator
{
public:
    Simulator() = default;
    ~Simulator() { stop(); }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    bool start(const QStringList &arguments)
    {
        m_path = startSimulator(m_process, arguments);
        return !m_path.isEmpty();
    }
    QString path() const { return m_path; }
    QProcess &process() { return m_process; }

    // Ends the run and returns the summary line.
    QString stop(int timeoutMs = kLoadedWaitMs)
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(timeoutMs)) {
                m_process.kill();
                m_process.waitForFinished(timeoutMs);
            }
        }
        m_stderr += m_process.readAllStandardError();
        return lastLine(m_stderr);
    }

private:
    QProcess m_process;
    QString m_path;
    QByteArray m_stderr;
};

} // namespace simtest
