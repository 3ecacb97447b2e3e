// Headroom of the whole program, in process: the real main window with every page connected,
// fed a module stream from memory as fast as it goes (no port), daily log file live.
// Usage: bench_e2e [--frames N] [--ext-every N] [--chunk BYTES] [--page NAME] [--count-log]
#include "e2esupport.h"
#include "app/mainwindow.h"
#include "serial/serialconfigpagecontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Pushes generated frames through the real main window's receive path as fast as the GUI thread
// takes them, then prints throughput, CPU time and memory. main() prepares one block of whole
// frames and hands it over in chunks, again and again, running the event loop after each chunk so
// that the work the pages queue falls inside the measured time. Frames recognised on the way are
// counted through the serial controller's signal. The constant below is the rate the result is
// divided by: 23040 frames/s would print a ratio of 10.0.
constexpr double kLineLimitFramesPerSecond = 2304.0;

} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-process end-to-end throughput of the receive path and every page."));
    parser.addHelpOption();
    const QCommandLineOption framesOpt(QStringLiteral("frames"), QStringLiteral("Ranging frames to push."), QStringLiteral("N"), QStringLiteral("200000"));
    const QCommandLineOption extOpt(QStringLiteral("ext-every"), QStringLiteral("One extended frame after every N ranging frames (0: none)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption chunkOpt(QStringLiteral("chunk"), QStringLiteral("Bytes per read, as a port delivers them."), QStringLiteral("BYTES"), QStringLiteral("512"));
    const QCommandLineOption markOpt(QStringLiteral("mark"), QStringLiteral("Report resident memory after this many frames too."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption countOpt(QStringLiteral("count-log"), QStringLiteral("Count the [RX_FRAME] lines of the log file afterwards."));
    const QCommandLineOption pageOpt(QStringLiteral("page"), QStringLiteral("Page shown (serial, position, config, curves, struct)."), QStringLiteral("NAME"), QStringLiteral("serial"));
    parser.addOptions({framesOpt, extOpt, chunkOpt, markOpt, countOpt, pageOpt});
    parser.process(app);
    const qint64 frames = parser.value(framesOpt).toLongLong();
    const int chunk = qMax(1, parser.value(chunkOpt).toInt());
    const qint64 mark = parser.value(markOpt).toLongLong();

    QTemporaryDir logDir;
    MainWindow window(logDir.path());
    // The size the figures are taken at, whatever screen the bench runs on.
    window.resize(1400, 700);
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int tab = tabs ? bench::tabIndexOf(tabs, parser.value(pageOpt)) : -1;
    if (tab < 0) {
        std::fprintf(stderr, "no page %s\n", qPrintable(parser.value(pageOpt)));
        return 1;
    }
    tabs->setCurrentIndex(tab);
    window.show();
    auto *serial = window.findChild<SerialConfigPageController *>();
    if (!serial) {
        std::fprintf(stderr, "no serial controller in the main window\n");
        return 1;
    }
    qint64 framesSeen = 0;
    QObject::connect(serial, &SerialConfigPageController::frameCut, &app,
                     [&framesSeen](const uwb::InspectableFrame &) { ++framesSeen; });

    // One period of whole frames, fed again and again; chunk borders fall anywhere in it.
    bench::StreamGenerator generator(8, parser.value(extOpt).toInt());
    QByteArray period;
    qint64 rangingPerPeriod = 0;
    qint64 framesPerPeriod = 0;
    while (rangingPerPeriod < 20000) {
        rangingPerPeriod += generator.appendNext(period) ? 1 : 0;
        ++framesPerPeriod;
    }

    const double rssStart = bench::residentMiB();
    double rssMark = 0;
    QApplication::processEvents();
    const double cpuStart = bench::processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    qint64 ranging = 0;
    qint64 pos = 0;
    qint64 rangingAtPeriodStart = 0;
    while (ranging < frames) {
        const qint64 n = qMin<qint64>(chunk, period.size() - pos);
        serial->processReceivedBytes(QByteArray::fromRawData(period.constData() + pos, n));
        pos += n;
        if (pos == period.size()) {
            pos = 0;
            rangingAtPeriodStart += rangingPerPeriod;
        }
        // Approximate within a period by its byte share; exact at every period end.
        ranging = rangingAtPeriodStart + pos * rangingPerPeriod / period.size();
        QApplication::processEvents();
        if (rssMark == 0 && ranging >= mark)
            rssMark = bench::residentMiB();
    }
    serial->flushReceiveView();
    QApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;
    const double rssEnd = bench::residentMiB();

    const double fps = ranging / seconds;
    std::printf("ranging frames      %lld (all frames cut: %lld)\n", static_cast<long long>(ranging),
                static_cast<long long>(framesSeen));
    std::printf("wall time           %.2f s (cpu %.2f s)\n", seconds, cpu);
    std::printf("ranging frames/s    %.0f\n", fps);
    std::printf("us per frame        %.2f\n", 1e6 * seconds / double(framesSeen));
    std::printf("ratio to 2304/s     %.1f\n", fps / kLineLimitFramesPerSecond);
    std::printf("rss MiB             start %.1f, after %lld frames %.1f, end %.1f (end - mark %.1f)\n", rssStart,
                static_cast<long long>(mark), rssMark, rssEnd, rssEnd - rssMark);
    if (parser.isSet(countOpt))
        std::printf("[RX_FRAME] lines    %lld\n", static_cast<long long>(bench::countLogLines(logDir.path(), "[RX_FRAME]")));
    return 0;
}
