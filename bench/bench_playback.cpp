// Playback at the line's limit (2304 samples/s, 8 peers), recordings written by the recorder's
// own line format:
//   load    rows/s and resident bytes per loaded row for a long recording (default one hour);
//   seek    the rebuild after a seek into the middle of a 10-minute recording, in the real main
//           window, and whether the pages then match the same frames fed one by one;
//   replay  60 s of recording replayed at 10x in the real main window: drift of every frame
//           against the recording's time, frames lost or repeated, CPU share of one core.
// Usage: bench_playback [--load-minutes N] [--seek-minutes N] [--replay-seconds N] [--speed X]
//                       [--only load|seek|replay] [--general] [--keep DIR]
#include "e2esupport.h"
#include "app/mainwindow.h"
#include "curves/curveseries.h"
#include "serial/serialconfigpagecontroller.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "playback/recordingloader.h"
#include "link/samplehub.h"
#include "playback/uwbplaybackcontroller.h"
#include "position/positioncore.h"
#include "position/uwbpositiondatapagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Shared by 8 peers in turn, this gives each peer 288 samples per second.
constexpr double kSamplesPerSecond = 2304.0;
constexpr int kPeers = 8;
constexpr qint64 kStartMs = 1714560000000;
bool g_keepFiles = false; // recordings stay when written to a folder given on the command line

// A tag module ranging with 8 anchors that move slowly; no angle is ever 0, so the curve page
// keeps no value from before a seek's reach.
uwb::RangingSample sampleAt(qint64 i)
{
    // Peers take turns, so any eight samples in a row hold each peer once.
    const int peer = int(i % kPeers);
    // The phase grows by 0.3 rad per second of recording, and each peer is offset by 1 rad so that
    // they do not move together. Sample 2304 is peer 0 at phase 0.3, which gives distance 300 +
    // int(29.55) = 329.
    const double phase = double(i) / kSamplesPerSecond * 0.3 + peer;
    uwb::RangingSample s;
    s.cmd = 0x01;
    s.deviceType = 1;
    s.myMac = 0x00a1;
    s.peerMac = quint16(0x0b01 + peer);
    s.preambleIndex = 9;
    s.distanceCm = 300 + peer * 50 + int(100 * std::sin(phase));
    s.angleRespAzimuth = 1 + int(4000 * std::sin(phase * 0.7));
    s.angleRespElevation = 1 + int(1500 * std::cos(phase));
    s.angleInitAzimuth = 1 + int(3000 * std::cos(phase * 0.5));
    s.angleInitElevation = 1 + int(800 * std::sin(phase * 1.3));
    s.rssiX100 = qint16(-4500 - peer * 100);
    // The counter rises once per round of eight, so all peers of a round share a value; it wraps
    // to 0 after 256 rounds, or 2048 samples.
    s.frameCount = quint8(i / kPeers);
    s.crcOk = true;
    return s;
}

// Computes each time from the index instead of adding up steps, so rounding never accumulates.
// Fractions are cut off: samples 0, 1 and 2 fall on 0 ms and sample 3 (1.302) on 1 ms. Times
// therefore never go back, but neighbours often share one.
qint64 timeAt(qint64 i)
{
    return kStartMs + qint64(double(i) * 1000.0 / kSamplesPerSecond);
}

// Writes `rows` recorder lines; returns the file size in bytes, -1 on failure.
qint64 writeRecording(const QString &path, qint64 rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    // Kept across all rows, since appendRecordFields is handed the same object every time.
    uwb::LocalTimeTexts times;
    QString text = uwb::recordHeaderLine() + QLatin1Char('\n');
    for (qint64 i = 0; i < rows; ++i) {
        uwb::appendRecordFields(text, sampleAt(i), timeAt(i), times);
        text += QLatin1Char('\n');
        // Flushes about every 4 million characters, so an hour's recording is never held in memory
        // as one string.
        if (text.size() > (4 << 20)) {
            file.write(text.toUtf8());
            text.clear();
        }
    }
    // Writes the rest that stayed below the flush limit; for a short recording that is the whole
    // file.
    file.write(text.toUtf8());
    return file.size();
}

int runLoad(const QString &dir, double minutes, bool general)
{
    const qint64 rows = qint64(minutes * 60 * kSamplesPerSecond);
    const QString path = dir + QStringLiteral("/load.csv");
    QElapsedTimer clock;
    clock.start();
    const qint64 bytes = writeRecording(path, rows);
    if (bytes < 0)
        return 1;
    std::printf("load: %lld rows, %.1f MB file written in %.1f s\n", static_cast<long long>(rows), bytes / 1e6,
                clock.elapsed() / 1000.0);
    const double rssBefore = bench::residentMiB();
    uwb::LoadOptions options;
    options.generalPathOnly = general;
    clock.restart();
    const double cpuBefore = bench::processCpuSeconds();
    uwb::RecordingParse r = uwb::parseRecording(path, options);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    const double rssAfter = bench::residentMiB();
    if (!r.ok || r.frames.size() != rows || r.skippedRows != 0) {
        std::printf("load FAILED: ok %d, %lld frames, %lld skipped, %s\n", int(r.ok),
                    static_cast<long long>(r.frames.size()), static_cast<long long>(r.skippedRows),
                    qPrintable(r.errorText));
        return 1;
    }
    std::printf("load%s: %.2f s (cpu %.2f s), %.0f rows/s, %.0f MB/s\n", general ? " (general path)" : "", seconds,
                cpu, rows / seconds, bytes / 1e6 / seconds);
    std::printf("load: peak resident %.1f MiB\n", bench::peakResidentMiB());
    std::printf("load: resident %.1f -> %.1f MiB, %.1f bytes per row (frame %zu bytes, capacity %lld)\n", rssBefore,
                rssAfter, (rssAfter - rssBefore) * 1048576.0 / rows, sizeof(uwb::PlaybackFrame),
                static_cast<long long>(r.frames.capacity()));
    if (!g_keepFiles)
        QFile::remove(path);
    return 0;
}

// A real main window with the parts the tests drive. Member order matters: the window needs the
// folder's path, the pointers need the window, and destruction runs backwards, so the window is
// gone before its log folder is removed. The pointers belong to the window and must not be deleted
// here.
struct Window {
    QTemporaryDir logDir; // the serial page's log, out of the build tree
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(logDir.path());
    UwbPlaybackController *playback = window->findChild<UwbPlaybackController *>();
    UwbPositionDataPageController *position = window->findChild<UwbPositionDataPageController *>();
    UwbCurveDataPageController *curves = window->findChild<UwbCurveDataPageController *>();
    QTableWidget *table = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetAnchorStatus"));

    explicit Window(int tab)
    {
        // The size the figures are taken at, whatever screen the bench runs on.
        window->resize(1400, 700);
        window->show();
        window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
        // Lets the show, resize and page change take effect before a caller starts measuring.
        QApplication::processEvents();
    }
    // findChild returns null for a child it does not find, so callers check this before using the
    // pointers.
    bool ok() const { return playback && position && curves && table; }
};

// Peer rows (without the rate column, whose window phase depends on where feeding began) and every
// curve series.
QString pageState(Window &w)
{
    // Brings pending changes into the table first; otherwise the text would depend on when the
    // last display update ran.
    w.position->flushDisplay();
    QStringList rows;
    for (int r = 0; r < w.table->rowCount(); ++r) {
        QStringList cells;
        // Reads columns 0 to 6; a cell without an item counts as empty text.
        for (int c = 0; c < 7; ++c)
            cells << (w.table->item(r, c) ? w.table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorted because the two windows may list the same peers in a different order.
    rows.sort();
    QString state = rows.join(QLatin1Char('\n'));
    for (int p = 0; p < kPeers; ++p) {
        // A peer without a series adds nothing, so the texts differ when just one window has it.
        const uwb::CurveSeries *s = w.curves->series(quint16(0x0b01 + p));
        if (!s)
            continue;
        state += QStringLiteral("\nseries %1: %2 points %3..%4").arg(p).arg(s->size()).arg(s->times().front()).arg(s->times().back());
        // Each series is reduced to its point count, first and last time and the sum over all
        // metrics. Equal series are added in the same order, so their sums print alike.
        double sum = 0;
        for (int m = 0; m < uwb::kCurveMetricCount; ++m)
            for (double v : s->values(m))
                sum += v;
        state += QStringLiteral(" sum %1").arg(sum, 0, 'f', 6);
    }
    return state;
}

// Times five seeks in a loaded window, then compares its pages with those of a second window that
// got the same frames singly. A difference between the pages gives 1; the seek times are only
// printed.
int runSeek(const QString &dir, double minutes)
{
    const qint64 rows = qint64(minutes * 60 * kSamplesPerSecond);
    const QString path = dir + QStringLiteral("/seek.csv");
    if (writeRecording(path, rows) < 0)
        return 1;
    Window w(1);
    if (!w.ok() || !w.playback->loadRecording(path))
        return 1;
    const qint64 middle = w.playback->timeline().durationMs() / 2;
    QList<double> ms;
    for (int run = 0; run < 5; ++run) {
        // Moves the target by 1234 ms each run, so no seek repeats the position before it; the
        // last lies 4936 ms past the middle.
        const qint64 target = middle + run * 1234;
        QElapsedTimer clock;
        clock.start();
        w.playback->seekTo(target);
        // Taken before events are processed, so it covers seekTo() alone; totalMs runs on from the
        // same start and includes it.
        const double seekMs = clock.nsecsElapsed() / 1e6;
        QApplication::processEvents(); // the pages' deferred redraws
        const double totalMs = clock.nsecsElapsed() / 1e6;
        ms << seekMs;
        std::printf("seek to %s: rebuild %.1f ms, with the following redraw %.1f ms\n",
                    qPrintable(uwb::formatPlaybackTime(target)), seekMs, totalMs);
    }
    // Sorted for the median printed below, which is index 5 / 2 = 2, the third of five.
    std::sort(ms.begin(), ms.end());

    // The same frames fed one by one from the start of the recording into a second window.
    w.playback->seekTo(middle);
    // The comparison needs both windows at the same moment: w has just been taken back to the
    // middle from the last run's target, and feeding stops there too.
    Window fed(1);
    if (!fed.ok())
        return 1;
    // This window loads no recording. Its controller's signals are emitted from here instead,
    // starting with the switch to playback mode, so the pages get samples by the route a replay
    // uses.
    emit fed.playback->playbackModeChanged(true);
    const QList<uwb::PlaybackFrame> &frames = w.playback->timeline().frames();
    for (const uwb::PlaybackFrame &f : frames) {
        // Frames are in time order, so the first one past the middle ends the feed; those exactly
        // at the middle are still included.
        if (f.relMs > middle)
            break;
        emit fed.playback->sampleReady(f.sample, f.timeMs, true);
    }
    const bool same = pageState(w) == pageState(fed);
    std::printf("seek: %lld rows, median rebuild %.1f ms; pages equal to frames fed one by one: %s\n",
                static_cast<long long>(rows), ms.at(ms.size() / 2), same ? "yes" : "NO");
    if (!g_keepFiles)
        QFile::remove(path);
    return same ? 0 : 1;
}

// Plays a recording through the play button's slot and checks each emitted sample against the
// loaded frames, for order and for time. It returns 0 only if every frame came once, in order and
// less than 50 ms early or late.
int runReplay(const QString &dir, double seconds, double speed, int tab)
{
    const qint64 rows = qint64(seconds * kSamplesPerSecond);
    const QString path = dir + QStringLiteral("/replay.csv");
    if (writeRecording(path, rows) < 0)
        return 1;
    Window w(tab);
    if (!w.ok() || !w.playback->loadRecording(path))
        return 1;
    const QList<uwb::PlaybackFrame> &frames = w.playback->timeline().frames();
    int next = w.playback->timeline().nextIndex(); // the frames at 0 came with the load
    qint64 lost = 0;
    QElapsedTimer clock;
    double maxLate = 0, maxEarly = 0, lastDrift = 0;
    QList<double> late;
    late.reserve(frames.size());
    // Runs for every emitted sample. It must be connected before playing starts, or the first
    // samples would go unchecked.
    QObject::connect(w.playback, &UwbPlaybackController::sampleReady, w.window.get(),
                     [&](const uwb::RangingSample &sample, qlonglong sampleMs, bool) {
                         const double wallMs = clock.nsecsElapsed() / 1e6;
                         // The range test comes first, so a sample emitted after the last frame is
                         // counted as wrong without reading past the list.
                         if (next >= frames.size() || frames.at(next).timeMs != sampleMs
                             || frames.at(next).sample != sample) {
                             ++lost;
                         }
                         // Wall time minus the time the frame was due, so positive means late. At
                         // 10x a frame at 30000 ms is due after 3000 ms; emitted at 3004 ms it is
                         // 4 ms late. The index is held at the last frame for surplus samples.
                         const double drift = wallMs - double(frames.at(std::min<int>(next, frames.size() - 1)).relMs) / speed;
                         // Moves on even after a mismatch, so one skipped frame makes those after
                         // it count as out of order too.
                         ++next;
                         maxLate = std::max(maxLate, drift);
                         maxEarly = std::min(maxEarly, drift);
                         lastDrift = drift;
                         late << drift;
                     });
    auto *speedBox = w.window->findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"))
                         ->findChild<QComboBox *>(QStringLiteral("comboBoxPlaybackSpeed"));
    // The speed has to be one of the box's data values, for findData gives -1 otherwise, while the
    // drift is still worked out with the speed passed in.
    speedBox->setCurrentIndex(speedBox->findData(speed));
    {
        // The same window idle for 2 s: what it costs without replaying.
        const double idleCpu = bench::processCpuSeconds();
        QElapsedTimer idle;
        idle.start();
        // A running event loop lets the window's own timers and redraws go on, so their cost is
        // what gets measured.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("replay: window idle before playing: CPU %.1f %% of one core\n",
                    100.0 * (bench::processCpuSeconds() - idleCpu) / (idle.nsecsElapsed() / 1e9));
    }
    bench::StallProbe probe;
    probe.start();
    const double cpuBefore = bench::processCpuSeconds();
    // Started right before playing, since every drift is measured from here; the sample handler
    // reads this clock from its first call.
    clock.start();
    // Called by name through the meta-object, so renaming the slot would still compile and fail
    // only at run time.
    QMetaObject::invokeMethod(w.playback, "onPlayPauseClicked");
    QEventLoop loop;
    QTimer poll;
    // The end is noticed by polling every 20 ms, so the wall time can run that much past the last
    // frame.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &w] {
        if (!w.playback->isPlaying())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    probe.stop();
    // Sorting is for the percentiles and loses the order of arrival, which is why the final drift
    // was saved separately.
    std::sort(late.begin(), late.end());
    // Counts the whole recording. next started after the frames delivered by the load, so the two
    // are equal when nothing is missing.
    const qint64 expected = frames.size();
    std::printf("replay %.0f s at %gx: %lld frames, %d emitted in order, %lld out of order or repeated, %lld missing\n",
                seconds, speed, static_cast<long long>(expected), next, static_cast<long long>(lost),
                static_cast<long long>(expected - next));
    std::printf("replay: wall %.3f s (ideal %.3f s); drift ms: late max %.2f, early max %.2f, p50 %.2f, p99 %.2f, "
                "final %.2f\n",
                wall, frames.constLast().relMs / speed / 1000.0, maxLate, maxEarly, late.at(late.size() / 2),
                late.at(int(late.size() * 0.99)), lastDrift);
    std::printf("replay: CPU %.1f %% of one core; event-loop stall p99 %.2f ms, max %.2f ms\n", 100.0 * cpu / wall,
                probe.percentile(99), probe.maximum());
    if (!g_keepFiles)
        QFile::remove(path);
    return (lost == 0 && next == expected && maxLate < 50 && maxEarly > -50) ? 0 : 1;
}


// The same frames fed to the same window as live samples, paced by a 1 ms timer: what the pages
// cost at this rate without playback.
int runLive(const QString &dir, double seconds, double speed, int tab)
{
    const qint64 rows = qint64(seconds * kSamplesPerSecond);
    const QString path = dir + QStringLiteral("/live.csv");
    if (writeRecording(path, rows) < 0)
        return 1;
    uwb::RecordingParse r = uwb::parseRecording(path);
    Window w(tab);
    auto *serial = w.window->findChild<SerialConfigPageController *>();
    if (!r.ok || !serial)
        return 1;
    uwb::SampleHub *hub = serial->sampleHub();
    const quint16 module = serial->moduleId();
    int next = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        const double nowMs = clock.nsecsElapsed() / 1e6 * speed;
        while (next < r.frames.size() && double(r.frames.at(next).relMs) <= nowMs) {
            const uwb::RangingSample &s = r.frames.at(next++).sample;
            hub->publish(module, s, QDateTime::currentMSecsSinceEpoch());
            hub->deliverPending();
        }
        if (next >= r.frames.size())
            loop.quit();
    });
    bench::StallProbe probe;
    probe.start();
    const double cpuBefore = bench::processCpuSeconds();
    clock.start();
    pace.start(1);
    loop.exec();
    const double wall = clock.nsecsElapsed() / 1e9;
    std::printf("live feed %.0f s at %gx, tab %d: CPU %.1f %% of one core; stall p99 %.2f ms, max %.2f ms\n", seconds,
                speed, tab, 100.0 * (bench::processCpuSeconds() - cpuBefore) / wall, probe.percentile(99),
                probe.maximum());
    if (!g_keepFiles)
        QFile::remove(path);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Playback loading, seeking and replay at the line's limit."));
    parser.addHelpOption();
    const QCommandLineOption loadOpt(QStringLiteral("load-minutes"), QStringLiteral("Length of the load test."), QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption seekOpt(QStringLiteral("seek-minutes"), QStringLiteral("Length of the seek test."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption replayOpt(QStringLiteral("replay-seconds"), QStringLiteral("Recording time replayed."), QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Replay speed (0.25 … 10)."), QStringLiteral("X"), QStringLiteral("10"));
    const QCommandLineOption onlyOpt(QStringLiteral("only"), QStringLiteral("load, seek or replay."), QStringLiteral("PART"));
    const QCommandLineOption generalOpt(QStringLiteral("general"), QStringLiteral("Load through the general CSV path only."));
    const QCommandLineOption keepOpt(QStringLiteral("dir"), QStringLiteral("Folder for the recordings (default: temporary)."), QStringLiteral("DIR"));
    const QCommandLineOption tabOpt(QStringLiteral("tab"), QStringLiteral("Page shown during the replay (1 position, 3 curves)."), QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({loadOpt, seekOpt, replayOpt, speedOpt, onlyOpt, generalOpt, keepOpt, tabOpt});
    parser.process(app);
    QTemporaryDir temp;
    const QString dir = parser.isSet(keepOpt) ? parser.value(keepOpt) : temp.path();
    g_keepFiles = parser.isSet(keepOpt);
    const QString only = parser.value(onlyOpt);
    int rc = 0;
    if (only.isEmpty() || only == QLatin1String("load"))
        rc |= runLoad(dir, parser.value(loadOpt).toDouble(), parser.isSet(generalOpt));
    if (only.isEmpty() || only == QLatin1String("seek"))
        rc |= runSeek(dir, parser.value(seekOpt).toDouble());
    if (only == QLatin1String("live"))
        rc |= runLive(dir, parser.value(replayOpt).toDouble(), parser.value(speedOpt).toDouble(),
                      parser.value(tabOpt).toInt());
    if (only.isEmpty() || only == QLatin1String("replay"))
        rc |= runReplay(dir, parser.value(replayOpt).toDouble(), parser.value(speedOpt).toDouble(),
                        parser.value(tabOpt).toInt());
    return rc;
}
