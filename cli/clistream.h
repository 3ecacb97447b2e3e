#pragma once

// stream: every accepted ranging sample of one or more ports to the --to outputs, until Ctrl+C,
// --seconds or every port is gone. A progress line on standard error once a second.

#include "link/rangingsample.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace uwb {
class OutputSet;
class SampleHub;
}

class SessionRecorder;

namespace uwb::cli {

class ModuleFront;
struct CliOutput;

// One port's module, whose link feeds the shared hub; counts the frames it read.
class HubFeed : public QObject
{
    Q_OBJECT

public:
    explicit HubFeed(ModuleFront &link, QObject *parent = nullptr);
    quint64 frames() const { return m_frames; }
    ModuleFront &link() { return m_link; }

public slots:
    void onSample(const uwb::RangingSample &sample, qint64 receivedMs);

private:
    ModuleFront &m_link;
    quint64 m_frames = 0;
};

class StreamRun : public QObject
{
    Q_OBJECT

public:
    StreamRun(std::vector<std::unique_ptr<HubFeed>> &feeds, OutputSet &outputs, const CliOutput &io,
              QObject *parent = nullptr);

    int run(double seconds);
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // record with several ports: the session's files are told in the progress line, and a file
    // that fails ends the run.
    void setSession(SessionRecorder *session);

public slots:
    void stop();

private slots:
    void onProgress();
    void onPortLost(const QString &error);

private:
    void showProgress(bool last);

    std::vector<std::unique_ptr<HubFeed>> &m_feeds;
    OutputSet &m_outputs;
    SessionRecorder *m_session = nullptr;
    const CliOutput &m_io;
    QEventLoop m_loop;
    QTimer m_progress;
    QTimer m_limit;
    QElapsedTimer m_clock;
    quint64 m_framesAtTick = 0;
    qint64 m_tickMs = 0;
    double m_rateHz = -1;
    bool m_quiet = false;
    int m_portsLeft = 0;
    int m_exitCode = 0;
};

} // namespace uwb::cli
