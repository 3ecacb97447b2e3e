#pragma once

// Shared pieces of the end-to-end harnesses: the simulator's start and end, a module-like byte
// stream, process figures (CPU time, resident memory), scheduled GUI stalls and an event-loop
// stall probe.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QTabWidget;

namespace bench {

// The offscreen platform unless QT_QPA_PLATFORM names one; call before the application exists.
void defaultToOffscreen();

// The module simulator as the harnesses run it: it ends with this process, announces its
// terminals first and writes its closing summary ("sent ranging=12 ... skipped=0") when done.
class Simulator
{
public:
    // `path` empty: the kavrelo-module-sim of this build (tools/ beside bench/).
    bool start(const QString &path, const QStringList &arguments);
    // The first `count` lines it prints (each a terminal and what is behind it), within 5 s;
    // fewer when it announces fewer.
    QStringList announcements(int count);
    // Quits the application one second after the simulator ends (the last bytes in the
    // terminals still arrive), or `limitSeconds` from now at the latest.
    void quitWhenDone(int limitSeconds);
    // Its closing summary, once it has ended.
    const QString &summary() const { return m_summary; }
    const QString &path() const { return m_path; }

private:
    QProcess m_process;
    QString m_path;
    QString m_summary;
};

// Blocks the GUI thread for `stallMs` every `everyMs` while started (a long paint, a slow dialog,
// a busy accessibility client); nothing when stallMs is 0.
class GuiStalls
{
public:
    GuiStalls(int stallMs, int everyMs);
    void start();
    void stop() { m_timer.stop(); }
    int count() const { return m_count; }
    int stallMs() const { return m_stallMs; }

private:
    QTimer m_timer;
    int m_stallMs = 0;
    int m_count = 0;
};

// CPU of the whole process and of the GUI thread (the one calling start and stop) over a stretch
// of wall time, as % of one core.
class CpuMeter
{
public:
    void start();
    void stop();
    double wallSeconds() const { return m_wall; }
    double cpuSeconds() const { return m_cpu; }
    double share() const { return 100.0 * m_cpu / m_wall; }
    double guiShare() const { return 100.0 * m_gui / m_wall; }
    double otherShare() const { return 100.0 * (m_cpu - m_gui) / m_wall; }

private:
    QElapsedTimer m_clock;
    double m_cpuStart = 0;
    double m_guiStart = 0;
    double m_wall = 0;
    double m_cpu = 0;
    double m_gui = 0;
};

// The main window's tab for a short page name (serial, position, config, curves, struct) or a
// tab title; -1 when there is none.
int tabIndexOf(QTabWidget *tabs, const QString &name);

// A stream as the module sends it at full rate: ranging frames for `peers` moving peers and,
// when extEvery > 0, one extended frame after every extEvery ranging frames.
class StreamGenerator
{
public:
    StreamGenerator(int peers, int extEvery);
    // Appends the next frame to `out`; returns true when it was a ranging frame.
    bool appendNext(QByteArray &out);

private:
    int m_peers;
    int m_extEvery;
    quint64 m_ranging = 0;
    bool m_extDue = false;
};

// One count of the simulator's closing summary ("sent ranging=12 ext=3 ..."), -1 when absent.
qint64 summaryCount(const QString &summary, const QString &key);

// Lines containing `tag` in the daily log files under `appDir`/logs.
qint64 countLogLines(const QString &appDir, const QByteArray &tag);

// CPU seconds (user + system) this process has used so far, all its threads together.
double processCpuSeconds();
// CPU seconds (user + system) the calling thread has used so far.
double threadCpuSeconds();

// CPU seconds of each live thread of this process by thread name (threads of one name added
// together, the GUI thread under the program's name). Threads that have ended are missing here
// but counted in processCpuSeconds().
QList<QPair<QString, double>> liveThreadCpuSeconds();
// Resident memory of this process in MiB.
double residentMiB();
// The most resident memory this process has had so far, in MiB.
double peakResidentMiB();

// Counts paint events per widget ("class objectName (in parentName)"), to tell what repaints
// how often; install it as an event filter on the widgets to watch.
class PaintCounter : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A 5 ms timer on the GUI thread recording how late each timeout fires.
class StallProbe : public QObject
{
public:
    explicit StallProbe(QObject *parent = nullptr);
    void start();
    void stop();
    // Lateness percentiles in milliseconds (p in 0..100).
    double percentile(double p) const;
    double maximum() const;
    int samples() const { return m_lateMs.size(); }

private:
    void onTimeout();
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_expectedNs = 0;
    QVector<double> m_lateMs;
};

} // namespace bench
