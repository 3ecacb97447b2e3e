#include "cli/clistream.h"

#include "cli/clicommands.h"
#include "cli/clioutputs.h"
#include "cli/modulefront.h"
#include "cli/signalpipe.h"

#include "link/samplehub.h"
#include "output/outputset.h"
#include "position/sessionrecorder.h"


namespace uwb::cli {

namespace {
constexpr int kProgressIntervalMs = 1000;
constexpr int kFlushAtEndMs = 3000;
} // namespace

HubFeed::HubFeed(ModuleFront &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    connect(&m_link, &ModuleFront::rangingSample, this, &HubFeed::onSample);
}

void HubFeed::onSample(const RangingSample &, qint64)
{
    ++m_frames;
}

StreamRun::StreamRun(std::vector<std::unique_ptr<HubFeed>> &feeds, OutputSet &outputs, const CliOutput &io,
                     QObject *parent)
    : QObject(parent)
    , m_feeds(feeds)
    , m_outputs(outputs)
    , m_io(io)
{
    m_progress.setInterval(kProgressIntervalMs);
    m_limit.setSingleShot(true);
    connect(&m_progress, &QTimer::timeout, this, &StreamRun::onProgress);
    connect(&m_limit, &QTimer::timeout, this, &StreamRun::stop);
    for (auto &feed : m_feeds)
        connect(&feed->link(), &ModuleFront::portLost, this, &StreamRun::onPortLost);
    m_portsLeft = int(m_feeds.size());
}

int StreamRun::run(double seconds)
{
    m_clock.start();
    m_progress.start();
    if (seconds > 0)
        m_limit.start(int(qMin(seconds * 1000.0, 2147483647.0)));
    m_loop.exec();
    for (auto &feed : m_feeds)
        feed->link().stopSamples(); // counted as sent
    m_progress.stop();
    m_limit.stop();
    m_outputs.stop(kFlushAtEndMs);
    showProgress(true);
    return m_exitCode;
}

void StreamRun::setSession(SessionRecorder *session)
{
    m_session = session;
    connect(session, &SessionRecorder::failed, this, [this](const QString &reason) {
        m_io.message(QStringLiteral("cannot write %1").arg(reason));
        m_exitCode = ExitCannotOpen;
        m_loop.quit();
    });
}

void StreamRun::stop()
{
    m_loop.quit();
}

void StreamRun::showProgress(bool last)
{
    if (m_quiet)
        return;
    quint64 frames = 0;
    qint64 crcErrors = 0;
    for (const auto &feed : m_feeds) {
        frames += feed->frames();
        crcErrors += feed->link().client().crcErrorCount();
    }
    // "12 s: 2400 frames read, 200.0 frames/s, 0 CRC errors; out: mqtt://... connected sent=2390 dropped=0"
    QString text = QStringLiteral("%1 s: %2 frames read").arg(m_clock.elapsed() / 1000).arg(frames);
    if (m_rateHz >= 0)
        text += QStringLiteral(", %1 frames/s").arg(m_rateHz, 0, 'f', 1);
    text += QStringLiteral(", %1 CRC errors").arg(crcErrors);
    if (m_session)
        text += QStringLiteral(", %1 rows in %2 files").arg(m_session->rowsInFiles()).arg(m_session->moduleCount());
    if (m_outputs.size() > 0 || !m_session)
        text += QStringLiteral("; out: %1").arg(m_outputs.progressText());
    m_io.progress(text, last);
}

void StreamRun::onProgress()
{
    quint64 frames = 0;
    for (const auto &feed : m_feeds)
        frames += feed->frames();
    const qint64 now = m_clock.elapsed();
    const qint64 span = now - m_tickMs;
    m_rateHz = span > 0 ? double(frames - m_framesAtTick) * 1000.0 / double(span) : 0.0;
    m_framesAtTick = frames;
    m_tickMs = now;
    showProgress(false);
}

void StreamRun::onPortLost(const QString &error)
{
    m_io.message(QStringLiteral("port lost: %1").arg(error));
    if (--m_portsLeft > 0)
        return;
    m_exitCode = ExitCannotOpen;
    m_loop.quit();
}

namespace {

// Streams every --port into the hub: to the outputs and, for a session recording, into one file
// per module in the folder --out.
int runModules(const CliRequest &request, const CliOutput &io, bool session)
{
    for (int i = 0; i < request.ports.size(); ++i) {
        if (request.ports.indexOf(request.ports.at(i)) != i) {
            io.message(QStringLiteral("%1 is given twice; each module needs a port of its own").arg(request.ports.at(i)));
            return ExitUsage;
        }
    }
    if (session && request.out == standardStreamName()) {
        io.message(QStringLiteral("a recording of several ports needs --out DIR, a folder for one file per module"));
        return ExitUsage;
    }
    OutputSet outputs;
    const int reached = startCliOutputs(request, io, outputs);
    if (reached != ExitOk)
        return reached;

    // One hub for every port, each a module of its own; it outlives their links.
    SampleHub hub;
    std::vector<std::unique_ptr<ModuleFront>> links;
    std::vector<std::unique_ptr<HubFeed>> feeds;
    QVector<SessionRecorder::Module> modules;
    for (const QString &port : request.ports) {
        auto link = std::make_unique<ModuleFront>(&hub);
        QString error;
        if (!link->open(port, request.baud > 0 ? request.baud : kDefaultBaud, &error)) {
            io.message(error);
            return ExitCannotOpen;
        }
        hub.setModulePort(link->module(), port);
        modules.append({link->module(), port});
        feeds.push_back(std::make_unique<HubFeed>(*link));
        links.push_back(std::move(link));
    }
    outputs.subscribeTo(hub);
    SessionRecorder recorder(&hub);
    if (session) {
        QString error;
        if (!recorder.start(request.out, modules, request.force, &error)) {
            io.message(QStringLiteral("cannot record into %1: %2").arg(request.out, error));
            return error.endsWith(QLatin1String(" exists")) ? ExitUsage : ExitCannotOpen;
        }
    }
    SignalPipe signals_;
    if (!signals_.install())
        io.message(QStringLiteral("Ctrl+C not caught; use --seconds to stop"));
    StreamRun run(feeds, outputs, io);
    run.setQuiet(request.quiet);
    if (session)
        run.setSession(&recorder);
    QObject::connect(&signals_, &SignalPipe::interrupted, &run, &StreamRun::stop);
    int exitCode = run.run(request.seconds);
    QString error;
    if (session && !recorder.stop(&error)) {
        io.message(QStringLiteral("cannot write %1").arg(error));
        exitCode = ExitCannotOpen;
    }
    return exitCode;
}

} // namespace

int runStream(const CliRequest &request, const CliOutput &io)
{
    return runModules(request, io, false);
}

int runSessionRecord(const CliRequest &request, const CliOutput &io)
{
    return runModules(request, io, true);
}

} // namespace uwb::cli
