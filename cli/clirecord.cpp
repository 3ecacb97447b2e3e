#include "cli/clirecord.h"

#include "cli/clicommands.h"
#include "cli/modulefront.h"
#include "cli/signalpipe.h"

#include "position/positionrecorder.h"

#include <QDateTime>
#include <QFileInfo>

namespace uwb::cli {

namespace {
constexpr int kProgressIntervalMs = 1000;
}

RecordRun::RecordRun(ModuleFront &link, PositionRecorder &recorder, const CliOutput &io, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_recorder(recorder)
    , m_io(io)
{
    m_progress.setInterval(kProgressIntervalMs);
    m_limit.setSingleShot(true);
    connect(&m_progress, &QTimer::timeout, this, &RecordRun::onProgress);
    connect(&m_limit, &QTimer::timeout, this, &RecordRun::stop);
    connect(&m_link, &ModuleFront::rangingSample, this, &RecordRun::onSample);
    connect(&m_link, &ModuleFront::portLost, this, &RecordRun::onPortLost);
    connect(&m_recorder, &PositionRecorder::recordingChanged, this, &RecordRun::onRecordingChanged);
}

void RecordRun::onRecordingChanged(bool recording)
{
    // A write failure stops the recorder by itself; run() tells what the file holds.
    if (!recording && m_loop.isRunning()) {
        m_exitCode = ExitCannotOpen;
        m_loop.quit();
    }
}

int RecordRun::run(double seconds)
{
    m_path = m_recorder.path();
    m_clock.start();
    m_progress.start();
    if (seconds > 0)
        m_limit.start(int(qMin(seconds * 1000.0, 2147483647.0)));
    m_loop.exec();
    m_progress.stop();
    m_limit.stop();
    const bool complete = m_recorder.stopRecording(QString());
    m_io.err.write((progressLine() + QLatin1Char('\n')).toUtf8());
    if (!complete) {
        // Never a normal end: the rows counted above did not all reach the file.
        m_io.message(QStringLiteral("cannot write %1: %2; the file holds %3 rows")
                         .arg(m_path, m_recorder.failureReason())
                         .arg(m_recorder.rowsInFile()));
        m_exitCode = ExitCannotOpen;
    }
    return m_exitCode;
}

void RecordRun::stop()
{
    m_loop.quit();
}

void RecordRun::onSample(const RangingSample &sample, qint64 receivedMs)
{
    ++m_frames;
    if (!PositionRecorder::takesSample(sample))
        return;
    m_recorder.appendRecordLine(sample, receivedMs);
    ++m_recorded;
}

QString RecordRun::progressLine() const
{
    const qint64 size = QFileInfo(m_path).size();
    return QStringLiteral("frames=%1 recorded=%2 rate=%3/s crc_errors=%4 file=%5 bytes")
        .arg(m_frames)
        .arg(m_recorded)
        .arg(m_rateHz, 0, 'f', 1)
        .arg(m_link.client().crcErrorCount())
        .arg(size);
}

void RecordRun::onProgress()
{
    const qint64 now = m_clock.elapsed();
    const qint64 span = now - m_tickMs;
    m_rateHz = span > 0 ? double(m_frames - m_framesAtTick) * 1000.0 / double(span) : 0.0;
    m_framesAtTick = m_frames;
    m_tickMs = now;
    m_io.err.write((progressLine() + QLatin1Char('\n')).toUtf8());
}

void RecordRun::onPortLost(const QString &error)
{
    m_io.message(QStringLiteral("port lost: %1").arg(error));
    m_exitCode = ExitCannotOpen;
    m_loop.quit();
}

int runRecord(const CliRequest &request, const CliOutput &io)
{
    ModuleFront link;
    QString error;
    if (!link.open(request.port, request.baud > 0 ? request.baud : kDefaultBaud, &error)) {
        io.message(error);
        return ExitCannotOpen;
    }
    PositionRecorder recorder;
    QString failure;
    QObject::connect(&recorder, &PositionRecorder::statusMessage, &link,
                     [&failure](const QString &text, int) { failure = text; });
    recorder.start(request.out);
    if (!recorder.isRecording()) {
        io.message(QStringLiteral("cannot write %1: %2").arg(request.out, failure));
        return ExitCannotOpen;
    }
    SignalPipe signals_;
    if (!signals_.install())
        io.message(QStringLiteral("Ctrl+C not caught; use --seconds to stop"));
    RecordRun run(link, recorder, io);
    QObject::connect(&signals_, &SignalPipe::interrupted, &run, &RecordRun::stop);
    return run.run(request.seconds);
}

} // namespace uwb::cli
