// The whole program at the line's limit: the real main window opens the module simulator's
// pseudo-terminal and takes its stream for a fixed time. Reports frames lost, CPU share,
// event-loop stalls and resident memory. A chosen page is shown, or a list of pages in turn.
// Usage: bench_e2e_pty [--seconds S] [--rate HZ] [--ext-every N] [--peers N] [--sim PATH]
//                      [--page NAME | --pages NAME,NAME,... --switch-ms MS]
//                      [--window WxH] [--shape zigzag|dense|single|flat]
//                      [--gui-stall-ms N --stall-every-ms M] [--apply-every-ms M]
// NAME: serial, position, config, curves, struct (or the tab's own title).
// Frames the simulator could not send when due (the terminal's queue was full) are its "skipped":
// on a real line those bytes would be lost, so they count as lost here.
// --gui-stall-ms blocks the GUI thread for N ms every M ms (a long paint, a slow dialog, a busy
// accessibility client); --apply-every-ms reads the configuration once and then writes it back
// with a full apply (nine packets with their pauses) every M ms while the stream goes on.
#include "benchshape.h"
#include "e2esupport.h"
#include "windowsupport.h"
#include "app/mainwindow.h"
#include "serial/serialconfigpagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QHash>
#include <QEvent>

#include <algorithm>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Times every event the event loop hands out (not the ones sent from inside a handler) and
// keeps, per receiver and event type, how many took longer than a limit: what stalls the loop.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Count and total together give the mean printed at the end; the maximum is kept apart because
    // a mean hides a single long stall.
    struct Slow {
        int count = 0;
        double maxMs = 0;
        double totalMs = 0;
    };
    // Off until main() is about to enter the event loop, so slow events during set-up are not
    // recorded.
    bool timing = false;
    double limitMs = 8;
    QHash<QString, Slow> slow;

    // Only the outermost event is timed. One sent from inside a handler finds m_depth above 0 and
    // goes straight through, so its time belongs to the event that caused it: a 6 ms handler that
    // sends a 5 ms event counts once, as 11 ms.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        --m_depth;
        // Building the text key costs time of its own, so it is done for slow events only and
        // after the clock has been read.
        if (ms > limitMs) {
            const QObject *parent = receiver->parent();
            Slow &entry = slow[QStringLiteral("%1 %2 in %3 %4, event %5")
                                   .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName(),
                                        parent ? QString::fromLatin1(parent->metaObject()->className()) : QString(),
                                        parent ? parent->objectName() : QString())
                                   .arg(int(event->type()))];
            ++entry.count;
            entry.totalMs += ms;
            entry.maxMs = std::max(entry.maxMs, ms);
        }
        return result;
    }

private:
    // Above 0 while a timed handler is running; it has to return to 0 afterwards or no later event
    // would be timed.
    int m_depth = 0;
};


} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("End-to-end load run of the program against the module simulator."));
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Ranging frames per second."), QStringLiteral("HZ"), QStringLiteral("2304"));
    const QCommandLineOption extOpt(QStringLiteral("ext-every"), QStringLiteral("One extended frame after every N ranging frames."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption peersOpt(QStringLiteral("peers"), QStringLiteral("Moving peers."), QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption simOpt(QStringLiteral("sim"), QStringLiteral("Path of kavrelo-module-sim."), QStringLiteral("PATH"));
    const QCommandLineOption pageOpt(QStringLiteral("page"), QStringLiteral("Page shown during the run."), QStringLiteral("NAME"), QStringLiteral("serial"));
    const QCommandLineOption pagesOpt(QStringLiteral("pages"), QStringLiteral("Pages shown in turn (comma-separated)."), QStringLiteral("LIST"));
    const QCommandLineOption switchOpt(QStringLiteral("switch-ms"), QStringLiteral("Time each page of --pages is shown."), QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption stallsOpt(QStringLiteral("stall-sources"), QStringLiteral("Also list what kept the event loop busy for more than 8 ms."));
    const QCommandLineOption paintsOpt(QStringLiteral("paint-counts"), QStringLiteral("Also list the widgets painted most often."));
    const QCommandLineOption guiStallOpt(QStringLiteral("gui-stall-ms"), QStringLiteral("Block the GUI thread this long, every --stall-every-ms."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption stallEveryOpt(QStringLiteral("stall-every-ms"), QStringLiteral("Interval of the GUI stalls."), QStringLiteral("M"), QStringLiteral("4000"));
    const QCommandLineOption applyOpt(QStringLiteral("apply-every-ms"), QStringLiteral("A full configuration apply this often."), QStringLiteral("M"), QStringLiteral("0"));
    parser.addOptions({secondsOpt, rateOpt, extOpt, peersOpt, simOpt, pageOpt, pagesOpt, switchOpt, paintsOpt, stallsOpt,
                       guiStallOpt, stallEveryOpt, applyOpt});
    const QCommandLineOption windowOpt(QStringLiteral("window"), QStringLiteral("Size of the main window."), QStringLiteral("WxH"), QStringLiteral("1400x700"));
    const QCommandLineOption shapeOpt(QStringLiteral("shape"),
                                      QStringLiteral("Data shape: zigzag (--peers peers in turn, all shown), dense (one peer), "
                                                     "single (--peers peers, the first one shown), flat (one peer standing still)."),
                                      bench::shapeNames(), QStringLiteral("zigzag"));
    const QCommandLineOption noProbeOpt(QStringLiteral("no-probe"), QStringLiteral("Leave the 5 ms stall probe off (for idle figures: it wakes the program 200 times a second)."));
    parser.addOptions({windowOpt, shapeOpt, noProbeOpt});
    parser.process(app);
    const QSize windowSize = bench::parseWindowSize(parser.value(windowOpt));
    bench::Shape shape = bench::Shape::Zigzag;
    if (windowSize.isEmpty() || !bench::parseShape(parser.value(shapeOpt), shape)) {
        std::fprintf(stderr, "--window needs WxH (e.g. 1920x1080), --shape one of %s\n", qPrintable(bench::shapeNames()));
        return 1;
    }
    const int seconds = parser.value(secondsOpt).toInt();

    bench::Simulator sim;
    QStringList args{QStringLiteral("--rate"), parser.value(rateOpt), QStringLiteral("--duration"), QString::number(seconds)};
    args << bench::simulatorArguments(shape, parser.value(peersOpt).toInt());
    if (parser.value(extOpt).toInt() > 0)
        args << QStringLiteral("--ext-every") << parser.value(extOpt);
    const QStringList announced = sim.start(parser.value(simOpt), args) ? sim.announcements(1) : QStringList();
    if (announced.isEmpty()) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(sim.path()));
        return 1;
    }
    const QString ptyPath = announced.first();

    QTemporaryDir logDir;
    MainWindow window(logDir.path());
    window.resize(windowSize);
    window.show();
    bench::SerialPage serialPage(&window);
    if (!serialPage.found())
        return 1;
    SerialConfigPageController *serial = serialPage.controller();
    QTabWidget *tabs = serialPage.tabs();
    const QStringList pages = parser.isSet(pagesOpt) ? parser.value(pagesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                                     : QStringList{parser.value(pageOpt)};
    QList<int> pageTabs;
    for (const QString &page : pages) {
        const int index = bench::tabIndexOf(tabs, page);
        if (index < 0) {
            std::fprintf(stderr, "no page %s\n", qPrintable(page));
            return 1;
        }
        pageTabs.append(index);
    }
    tabs->setCurrentIndex(pageTabs.first());
    int switches = 0;
    QTimer pageTimer;
    if (pageTabs.size() > 1) {
        pageTimer.setInterval(parser.value(switchOpt).toInt());
        QObject::connect(&pageTimer, &QTimer::timeout, &app, [&] {
            ++switches;
            tabs->setCurrentIndex(pageTabs.at(switches % pageTabs.size()));
        });
    }
    // "single": the curve page shows the first tag as soon as it is listed.
    QTimer tagPicker;
    auto *tagBox = window.findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
    if (shape == bench::Shape::Single && tagBox) {
        tagPicker.setInterval(100);
        QObject::connect(&tagPicker, &QTimer::timeout, &app, [&] {
            if (tagBox->count() > 1) {
                tagBox->setCurrentIndex(1);
                tagPicker.stop();
            }
        });
        tagPicker.start();
    }
    qint64 framesCut = 0;
    QObject::connect(serial, &SerialConfigPageController::frameCut, &app,
                     [&framesCut](const uwb::InspectableFrame &) { ++framesCut; });

    if (!serialPage.open(ptyPath))
        return 1;

    // Scheduled stalls of the GUI thread, and full applies while the stream goes on.
    bench::GuiStalls stalls(parser.value(guiStallOpt).toInt(), parser.value(stallEveryOpt).toInt());
    stalls.start();
    const int applyEveryMs = parser.value(applyOpt).toInt();
    int appliesStarted = 0;
    bool configRead = false;
    QTimer applyTimer;
    applyTimer.setInterval(applyEveryMs);
    QObject::connect(serial, &SerialConfigPageController::uwbConfigReadResult, &app,
                     [&configRead](bool ok, const QString &) { configRead = configRead || ok; });
    QObject::connect(&applyTimer, &QTimer::timeout, &app, [&] {
        if (!configRead) {
            serial->requestUwbConfig();
            return;
        }
        ++appliesStarted;
        serial->applyUwbEditableConfig(QVariantMap(), false);
    });
    if (applyEveryMs > 0) {
        serial->requestUwbConfig();
        applyTimer.start();
    }

    bench::PaintCounter paints;
    if (parser.isSet(paintsOpt))
        app.installEventFilter(&paints);
    bench::StallProbe probe;
    const double rssStart = bench::residentMiB();
    double rssAt10 = 0;
    QTimer::singleShot(10000, &app, [&rssAt10] { rssAt10 = bench::residentMiB(); });
    const QList<QPair<QString, double>> threadsStart = bench::liveThreadCpuSeconds();
    bench::CpuMeter cpu;
    cpu.start();
    if (!parser.isSet(noProbeOpt))
        probe.start();
    app.timing = parser.isSet(stallsOpt);
    if (pageTabs.size() > 1)
        pageTimer.start();

    sim.quitWhenDone(seconds + 30);
    app.exec();
    probe.stop();
    app.timing = false;
    cpu.stop();
    const double wallSeconds = cpu.wallSeconds();
    pageTimer.stop();
    stalls.stop();
    applyTimer.stop();
    const QList<QPair<QString, double>> threadsEnd = bench::liveThreadCpuSeconds();
    const double rssEnd = bench::residentMiB();
    serial->flushReceiveView();

    const QString &summary = sim.summary();
    const qint64 sentRanging = bench::summaryCount(summary, QStringLiteral("ranging"));
    const qint64 sentExt = qMax<qint64>(0, bench::summaryCount(summary, QStringLiteral("ext")));
    const qint64 sentDebug = qMax<qint64>(0, bench::summaryCount(summary, QStringLiteral("debug")));
    // The module's answers to configuration requests are frames too.
    const qint64 sentAnswers = qMax<qint64>(0, bench::summaryCount(summary, QStringLiteral("answers")));
    const qint64 sent = sentRanging + sentExt + sentDebug + sentAnswers;
    const qint64 skipped = qMax<qint64>(0, bench::summaryCount(summary, QStringLiteral("skipped")));
    const qint64 unsent = qMax<qint64>(0, bench::summaryCount(summary, QStringLiteral("unsent")));
    const qint64 logged = bench::countLogLines(logDir.path(), "[RX_FRAME]");
    std::printf("simulator           %s\n", qPrintable(summary.trimmed()));
    std::printf("frames sent         %lld\n", static_cast<long long>(sent));
    std::printf("frames cut          %lld (lost %lld)\n", static_cast<long long>(framesCut),
                static_cast<long long>(sent - framesCut));
    std::printf("[RX_FRAME] lines    %lld (lost %lld)\n", static_cast<long long>(logged),
                static_cast<long long>(sent - logged));
    if (stalls.stallMs() > 0)
        std::printf("gui stalls          %d x %d ms\n", stalls.count(), stalls.stallMs());
    if (applyEveryMs > 0)
        std::printf("full applies        %d started, %lld sent in full\n", appliesStarted,
                    static_cast<long long>(bench::countLogLines(logDir.path(), "[SYS] SET_CONFIG sent")));
    std::printf("pages               %s (%d switches)\n", qPrintable(pages.join(QLatin1Char(','))), switches);
    std::printf("window              %d x %d (device pixel ratio %.2f), shape %s\n", window.width(), window.height(),
                window.devicePixelRatioF(), qPrintable(bench::shapeName(shape)));
    std::printf("frames skipped      %lld by the simulator (queue full), %lld unsent\n", static_cast<long long>(skipped),
                static_cast<long long>(unsent));
    std::printf("cpu share           %.1f %% of one core (%.2f s cpu over %.2f s)\n", cpu.share(), cpu.cpuSeconds(),
                wallSeconds);
    std::printf("cpu gui thread      %.1f %%, other threads %.1f %%\n", cpu.guiShare(), cpu.otherShare());
    for (const auto &thread : threadsEnd) {
        double before = 0;
        for (const auto &start : threadsStart) {
            if (start.first == thread.first)
                before = start.second;
        }
        if (thread.second - before >= 0.005 * wallSeconds)
            std::printf("  thread %-12s %.1f %%\n", qPrintable(thread.first), 100.0 * (thread.second - before) / wallSeconds);
    }
    std::printf("stalls (5 ms probe) p50 %.2f ms, p99 %.2f ms, max %.2f ms (%d samples)\n", probe.percentile(50),
                probe.percentile(99), probe.maximum(), probe.samples());
    if (parser.isSet(stallsOpt)) {
        QList<QPair<int, QString>> byCount;
        for (auto it = app.slow.cbegin(); it != app.slow.cend(); ++it)
            byCount.append({it.value().count, it.key()});
        std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (int i = 0; i < qMin<int>(12, byCount.size()); ++i) {
            const TimedApplication::Slow &entry = app.slow.value(byCount.at(i).second);
            std::printf("  over 8 ms %5d times, mean %6.1f ms, max %6.1f ms: %s\n", entry.count,
                        entry.totalMs / entry.count, entry.maxMs, qPrintable(byCount.at(i).second));
        }
    }
    if (parser.isSet(paintsOpt)) {
        QList<QPair<int, QString>> byCount;
        for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
            byCount.append({it.value(), it.key()});
        std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (int i = 0; i < qMin<int>(15, byCount.size()); ++i)
            std::printf("  paints %6d  %s\n", byCount.at(i).first, qPrintable(byCount.at(i).second));
    }
    std::printf("rss MiB             start %.1f, after 10 s %.1f, end %.1f\n", rssStart, rssAt10, rssEnd);
    return sent == framesCut && sent == logged && skipped == 0 ? 0 : 2;
}
