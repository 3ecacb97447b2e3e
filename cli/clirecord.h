#pragma once

// record: the position page's recording of accepted ranging samples, on the command line. Ends
// with the file complete at Ctrl+C, at --seconds or when the port goes away.

#include "link/rangingsample.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

class PositionRecorder;

namespace uwb {
class OutputSet;
class SampleHub;
}

namespace uwb::cli {

class ModuleLink;
struct CliOutput;
struct CliRequest;

class RecordRun : public QObject
{
    Q_OBJECT

public:
    RecordRun(ModuleLink &link, PositionRecorder &recorder, const CliOutput &io, QObject *parent = nullptr);

    // Every sample also goes to `hub` as `module`, with the time its row gets; the progress line
    // shows `outputs` (the hub's subscribers).
    void feedOutputs(SampleHub *hub, quint16 module, OutputSet *outputs);

    // Records until interrupted, `seconds` passed (0: no limit) or the port is lost; the exit code.
    int run(double seconds);

public slots:
    void stop();

private slots:
    void onSample(const uwb::RangingSample &sample);
    void onProgress();
    void onPortLost(const QString &error);
    void onRecordingChanged(bool recording);

private:
    QString progressLine() const;

    ModuleLink &m_link;
    PositionRecorder &m_recorder;
    const CliOutput &m_io;
    QString m_path;
    QEventLoop m_loop;
    QTimer m_progress;
    QTimer m_limit;
    QElapsedTimer m_clock;
    quint64 m_frames = 0;        // ranging frames received
    quint64 m_recorded = 0;      // lines written
    quint64 m_framesAtTick = 0;
    qint64 m_tickMs = 0;
    double m_rateHz = 0;
    int m_exitCode = 0;
    SampleHub *m_hub = nullptr;
    quint16 m_module = 0;
    OutputSet *m_outputs = nullptr;
};

} // namespace uwb::cli
