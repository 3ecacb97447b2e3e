#pragma once

// record: the position page's recording of accepted ranging samples, on the command line. Ends
// with the file complete at Ctrl+C, at --seconds or when the port goes away.

#include "link/rangingsample.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

class PositionRecorder;

namespace uwb::cli {

class ModuleFront;
struct CliOutput;
struct CliRequest;

class RecordRun : public QObject
{
    Q_OBJECT

public:
    RecordRun(ModuleFront &link, PositionRecorder &recorder, const CliOutput &io, QObject *parent = nullptr);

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
    QString progressLine() const;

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
    int m_exitCode = 0;
};

} // namespace uwb::cli
