#pragma once

// Runs the simulated module, or a network of them, on pseudo-terminals: a 5 ms tick reads
// requests, makes the frames due and writes what each terminal accepts; the rest waits for the
// next tick.

#include "tools/simcore.h"
#include "tools/simnetwork.h"
#include "tools/simoptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

namespace sim {

class PtyMaster;

class ModuleSimulator : public QObject
{
    Q_OBJECT

public:
    // One module on `pty`.
    ModuleSimulator(const SimOptions &options, PtyMaster &pty, QObject *parent = nullptr);
    // A network (options.networkTags > 0): module i of networkModules() on ptys[i].
    ModuleSimulator(const SimOptions &options, const QVector<PtyMaster *> &ptys, QObject *parent = nullptr);
    ~ModuleSimulator() override;

    void start();
    // One line per module: "sent ranging=N ...", in a network prefixed with the module's role and address.
    QStringList summaryLines() const;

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

    int moduleCount() const { return int(m_ptys.size()); }
    ModuleSimCore &core(int index);
    const ModuleSimCore &core(int index) const;
    bool writePending(int index);
    bool allWritten() const;
    void printLog();
    void finish(int exitCode);

    SimOptions m_options;
    QVector<PtyMaster *> m_ptys;
    std::unique_ptr<ModuleSimCore> m_single;
    std::unique_ptr<NetworkSimCore> m_network;
    QTimer m_tick;
    QElapsedTimer m_clock;
    Phase m_phase = Phase::Running;
    qint64 m_drainStartNs = 0;
    qint64 m_drainedAtNs = -1;
};

} // namespace sim
