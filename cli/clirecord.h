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

class ModuleFront;
struct CliOutput;
struct CliRequest;

// What the progress line tells.
struct RecordProgress
{
    qint64 elapsedMs = 0;
    quint64 frames = 0;       // ranging frames read from the port
    quint64 rows = 0;         // of those, the rows written (the accepted ones)
    double rateHz = -1;       // frames a second over the last interval; < 0: not measured yet
    quint64 crcErrors = 0;
    qint64 bytes = -1;        // the file's size; < 0: not a file (standard output)
    QString outputs;          // the --to outputs' state; empty without any
};

// "12 s: 1006 frames read, 994 rows written (12 frames left out: bad CRC, error code or no
// distance), 200.0 frames/s, 4 CRC errors, 81234 bytes in the file".
QString recordProgressText(const RecordProgress &progress);

class RecordRun : public QObject
{
    Q_OBJECT

public:
    RecordRun(ModuleFront &link, PositionRecorder &recorder, const CliOutput &io, QObject *parent = nullptr);

    // The progress line shows `outputs` (subscribers of the link's hub).
    void showOutputs(OutputSet *outputs);
    // No progress lines (errors are still told).
    void setQuiet(bool quiet) { m_quiet = quiet; }

    // Records until interrupted, `seconds` passed (0: no limit) or the port is lost; the exit code.
    int run(double seconds);

public slots:
    void stop();

private slots:
    void onSample(const uwb::RangingSample &sample, qint64 receivedMs);
    void onProgress();
    void onPortLost(const QString &error);
    void onRecordingChanged(bool recording);

private:
    void showProgress(bool last);

    ModuleFront &m_link;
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
    bool m_rateKnown = false; // a whole interval measured: a short run shows no rate
    bool m_quiet = false;
    int m_exitCode = 0;
    OutputSet *m_outputs = nullptr;
};

} // namespace uwb::cli
