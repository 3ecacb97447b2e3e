#pragma once

// Runs the simulated module on a pseudo-terminal: a 5 ms tick reads requests, makes the frames
// due and writes what the terminal accepts; the rest waits for the next tick.

#include "tools/simcore.h"
#include "tools/simoptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace sim {

class PtyMaster;

class ModuleSimulator : public QObject
{
    Q_OBJECT

public:
    ModuleSimulator(const SimOptions &options, PtyMaster &pty, QObject *parent = nullptr);

    void start();
    QString summaryLine() const { return m_core.summaryLine(); }

public slots:
    // Ends the run: no new frames, queued bytes written, a short pause for the reader, then
    // finished(0). A second call ends at once.
    void stop();

signals:
    void finished(int exitCode);

private slots:
    void onTick();

private:
    enum class Phase { Running, Draining, Done };

    bool writePending();
    void printLog();
    void finish(int exitCode);

    SimOptions m_options;
    PtyMaster &m_pty;
    ModuleSimCore m_core;
    QTimer m_tick;
    QElapsedTimer m_clock;
    Phase m_phase = Phase::Running;
    qint64 m_drainStartNs = 0;
    qint64 m_drainedAtNs = -1;
};

} // namespace sim
