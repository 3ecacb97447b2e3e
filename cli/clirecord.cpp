#include "cli/clirecord.h"

#include "cli/clicommands.h"
#include "cli/modulefront.h"
#include "cli/signalpipe.h"

#include "cli/clioutputs.h"

#include "link/checkedwrite.h"
#include "link/samplehub.h"
#include "output/outputset.h"
#include "position/positionrecorder.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace uwb::cli {

namespace {
constexpr int kProgressIntervalMs = 1000;
constexpr int kFlushOutputsMs = 3000;

// Standard output whose reader went away (a closed pipe): the run ends quietly, as other tools do.
bool readerGone(const QString &reason)
{
    return reason == systemErrorText(EPIPE);
}
} // namespace

QString recordProgressText(const RecordProgress &p)
{
    QString text = QStringLiteral("%1 s: %2 frames read, %3 rows written")
                       .arg(p.elapsedMs / 1000)
                       .arg(p.frames)
                       .arg(p.rows);
    if (p.frames > p.rows)
        text += QStringLiteral(" (%1 frames left out: bad CRC, error code or no distance)").arg(p.frames - p.rows);
    if (p.rateHz >= 0)
        text += QStringLiteral(", %1 frames/s").arg(p.rateHz, 0, 'f', 1);
    text += QStringLiteral(", %1 CRC errors").arg(p.crcErrors);
    if (p.bytes >= 0)
        text += QStringLiteral(", %1 bytes in the file").arg(p.bytes);
    if (!p.outputs.isEmpty())
        text += QStringLiteral("; out: ") + p.outputs;
    return text;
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

void RecordRun::showOutputs(OutputSet *outputs)
{
    m_outputs = outputs;
}

// The isRunning() test tells a failure from the normal end: run() stops the recorder after its
// loop has returned, and that change must not turn a good exit code into ExitCannotOpen.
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
    m_link.stopSamples(); // the last rows, and no sample the outputs get but the file does not
    m_progress.stop();
    m_limit.stop();
    const bool complete = m_recorder.stopRecording(QString());
    if (m_outputs)
        m_outputs->stop(kFlushOutputsMs);
    showProgress(true);
    if (!complete) {
        // Never a normal end: the rows counted above did not all reach the file.
        const QString reason = m_recorder.failureReason();
        if (m_path != standardStreamName())
            m_io.message(QStringLiteral("cannot write %1: %2; the file holds %3 rows")
                             .arg(m_path, reason)
                             .arg(m_recorder.rowsInFile()));
        else if (!readerGone(reason))
            m_io.message(QStringLiteral("cannot write standard output: %1").arg(reason));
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

void RecordRun::showProgress(bool last)
{
    if (m_quiet)
        return;
    RecordProgress p;
    p.elapsedMs = m_clock.elapsed();
    p.frames = m_frames;
    p.rows = m_recorded;
    if (last && p.elapsedMs >= kProgressIntervalMs)
        p.rateHz = double(m_frames) * 1000.0 / double(p.elapsedMs); // the whole run's
    else if (!last && m_rateKnown)
        p.rateHz = m_rateHz;
    p.crcErrors = m_link.client().crcErrorCount();
    if (m_path != standardStreamName())
        p.bytes = QFileInfo(m_path).size();
    if (m_outputs)
        p.outputs = m_outputs->progressText();
    m_io.progress(recordProgressText(p), last);
}

void RecordRun::onProgress()
{
    const qint64 now = m_clock.elapsed();
    const qint64 span = now - m_tickMs;
    m_rateHz = span > 0 ? double(m_frames - m_framesAtTick) * 1000.0 / double(span) : 0.0;
    m_rateKnown = span > 0;
    m_framesAtTick = m_frames;
    m_tickMs = now;
    showProgress(false);
}

void RecordRun::onPortLost(const QString &error)
{
    m_io.message(QStringLiteral("port lost: %1").arg(error));
    m_exitCode = ExitCannotOpen;
    m_loop.quit();
}

int runRecord(const CliRequest &request, const CliOutput &io)
{
    if (request.ports.size() > 1)
        return runSessionRecord(request, io);
    const bool toStdout = request.out == standardStreamName();
    // Before the port: a refused file must not cost the module's time.
    const QString refused = refusedOverwrite(request.out, request.force);
    if (!refused.isEmpty()) {
        io.message(refused);
        return ExitUsage;
    }
    // The outputs before the port: it is not read while they are tried, so no sample waits.
    OutputSet outputs;
    const int reached = startCliOutputs(request, io, outputs);
    if (reached != ExitOk)
        return reached;
    ModuleFront link;
    if (outputs.size() > 0) {
        // Straight from the link's hub, from the first sample on: the outputs take what the
        // recording takes, as it is read.
        link.hub().setModulePort(link.module(), request.port);
        outputs.subscribeTo(link.hub());
    }
    QString error;
    if (!link.open(request.port, request.baud > 0 ? request.baud : kDefaultBaud, &error)) {
        io.message(error);
        return ExitCannotOpen;
    }
    PositionRecorder recorder;
    if (toStdout) {
        // A descriptor of its own, so that the recorder's close leaves standard output open.
        auto out = std::make_unique<AppendFile>();
        out->adopt(::dup(STDOUT_FILENO));
        recorder.startOn(std::move(out), request.out);
    } else {
        recorder.start(request.out);
    }
    if (!recorder.isRecording()) {
        if (!toStdout || !readerGone(recorder.failureReason()))
            io.message(QStringLiteral("cannot write %1: %2")
                           .arg(toStdout ? QStringLiteral("standard output") : request.out, recorder.failureReason()));
        return ExitCannotOpen;
    }
    SignalPipe signals_;
    if (!signals_.install())
        io.message(QStringLiteral("Ctrl+C not caught; use --seconds to stop"));
    RecordRun run(link, recorder, io);
    run.setQuiet(request.quiet);
    if (outputs.size() > 0)
        run.showOutputs(&outputs);
    QObject::connect(&signals_, &SignalPipe::interrupted, &run, &RecordRun::stop);
    return run.run(request.seconds);
}

} // namespace uwb::cli
