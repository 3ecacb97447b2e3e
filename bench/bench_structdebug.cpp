// Intake speed of the struct debug page: bursts of realistic frame maps into a shown page,
// offscreen. Prints frames per second and microseconds per frame, the cost of a table refill,
// and the CPU time the page takes (intake, display ticks, painting) for a stream at the line's
// rate, 23 frames every 10 ms, shown and hidden behind another tab.
// Usage: bench_structdebug [frames]   (default 10000)
//        bench_structdebug --stream shown|hidden [seconds]   (that stream alone, e.g. under callgrind)
#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/frameencode.h"
#include "link/frameinfo.h"
#include "inspect/structdebugpagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

QVariantMap decoded(const QByteArray &frame)
{
    return uwb::buildFrameInfo(frame, quint8(frame.at(4)), uwb::storedCrc(frame), uwb::computedCrc(frame),
                               uwb::frameCrcOk(frame));
}

QByteArray rangingFrame(int seed)
{
    uwb::RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x12AB;
    s.peerMac = quint16(0x2000 + seed % 8);
    s.preambleIndex = 9;
    s.distanceCm = 150 + seed % 300;
    s.angleRespAzimuth = -1234 + seed;
    s.angleRespElevation = 250;
    s.angleInitAzimuth = -300;
    s.angleInitElevation = 120;
    s.rssiX100 = -7250;
    s.frameCount = quint8(seed);
    QByteArray frame = uwb::encodeRangingFrame(s);
    if (seed % 29 == 0)
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A); // a CRC error now and then
    return frame;
}

QByteArray extendedFrame(int seed)
{
    uwb::RangingExtValues v;
    v.frameCount = quint8(seed);
    v.rawRssiX100 = -6800;
    v.rawAzimuthQ14[0] = 8192;
    v.rawElevationQ15[1] = -16384;
    v.rawDeltaPhase[0] = 1200 + seed;
    v.custValid[0] = true;
    v.custDeltaPhase[0] = -40;
    return uwb::encodeRangingExtFrame(v);
}

QByteArray debugFrame(int seed)
{
    const qint32 values[8] = {seed, -seed, 3, 4, 5, 6, 7, 8};
    return uwb::encodeDebugFrame(values);
}

// An extended configuration response: the largest table the page shows.
QByteArray extendedResponseFrame()
{
    QByteArray payload(uwb::minimumLengthForCommand(uwb::cmd::GetExtRsp) - 7, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + 3);
    payload[3] = 4;  // targetCount
    payload[4] = 21; // nAoaLutEntryCnt
    return uwb::buildFrame(uwb::cmd::GetExtRsp, payload);
}

template<typename T>
T *find(QWidget *page, const char *name)
{
    auto *widget = page->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("missing %s", name);
    return widget;
}

struct Page
{
    QMainWindow window;
    StructDebugPageController *controller = nullptr;
    QWidget *root = nullptr;

    Page()
    {
        controller = new StructDebugPageController(window.statusBar(), &window);
        root = controller->buildUi(&window);
        window.setCentralWidget(root);
        window.resize(1400, 700);
        window.show();
        QApplication::processEvents();
    }
};

bool burst(const char *label, const QList<QVariantMap> &pool, int frames, bool follow, int tabIndex)
{
    Page page;
    find<QCheckBox>(page.root, "checkBoxStructFollowLatest")->setChecked(follow);
    auto *tabs = find<QTabWidget>(page.root, "tabWidgetStructTypes");
    auto *raw = find<QPlainTextEdit>(page.root, "plainTextEditStructRawHex");
    // Create the structure tabs first so the chosen one can be current during the burst.
    for (const QVariantMap &map : pool)
        page.controller->onStructFrameReceived(map);
    find<QPushButton>(page.root, "pushButtonStructClear")->click();
    for (const QVariantMap &map : pool)
        page.controller->onStructFrameReceived(map);
    tabs->setCurrentIndex(tabIndex);
    QApplication::processEvents();

    int refills = 0;
    QObject::connect(raw, &QPlainTextEdit::textChanged, raw, [&refills] { ++refills; });

    QElapsedTimer chunk;
    QElapsedTimer whole;
    qint64 slowestChunkNs = 0;
    whole.start();
    chunk.start();
    const int chunkSize = 1000;
    for (int i = 0; i < frames; ++i) {
        page.controller->onStructFrameReceived(pool.at(i % pool.size()));
        if ((i + 1) % chunkSize == 0) {
            slowestChunkNs = qMax(slowestChunkNs, chunk.nsecsElapsed());
            chunk.restart();
        }
    }
    const qint64 intakeNs = whole.nsecsElapsed();
    QElapsedTimer firstPass; // the list's layout and paint after the burst
    firstPass.start();
    QApplication::processEvents();
    const double firstPassMs = double(firstPass.nsecsElapsed()) / 1e6;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    const auto *all = find<QListView>(page.root, "listWidgetStructAll");
    const double usPerFrame = double(intakeNs) / 1000.0 / frames;
    std::printf("%-34s %7d frames  %9.0f frames/s  %6.2f us/frame  slowest 1000: %6.2f us/frame  "
                "next event pass %5.2f ms  held %d  refills %d  summary \"%s\"\n",
                label, frames, frames / (double(intakeNs) / 1e9), usPerFrame, slowestChunkNs / 1000.0 / chunkSize,
                firstPassMs, int(all->model()->rowCount()), refills,
                qPrintable(find<QLabel>(page.root, "labelStructDebugSummary")->text()));
    return all->model()->rowCount() == qMin(StructDebugPageController::kMaxFrames, frames + int(pool.size()));
}

void refillCost(const char *label, const QVariantMap &map)
{
    Page page;
    page.controller->onStructFrameReceived(map);
    // Following selects the newest frame at the next display tick.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2 * StructDebugPageController::kDisplayIntervalMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    auto *mode = find<QComboBox>(page.root, "comboBoxStructDisplayMode");
    auto *table = find<QTableWidget>(page.root, "tableWidgetStructFields");
    mode->setCurrentIndex(0);
    const int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        mode->setCurrentIndex(i % 2 == 0 ? 1 : 0); // each change refills the table at once
    const double us = double(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-34s %4d rows  %8.1f us per refill\n", label, int(table->rowCount()), us);
}

// Frame maps as the receiver emits them: mostly ranging frames, some extended and debug frames.
QList<QVariantMap> framePool()
{
    QList<QVariantMap> pool;
    for (int i = 0; i < 60; ++i)
        pool << decoded(i % 6 == 5 ? extendedFrame(i) : i % 10 == 3 ? debugFrame(i) : rangingFrame(i));
    return pool;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The page inside a tab widget, like the window's own tabs, with another page to hide it behind.
void streamCost(const char *label, const QList<QVariantMap> &pool, bool shown, int seconds)
{
    QMainWindow window;
    auto *outer = new QTabWidget;
    auto *controller = new StructDebugPageController(window.statusBar(), &window);
    QWidget *root = controller->buildUi(outer);
    // The window's tab pages paint their own flat background, so the pane is not repainted behind them.
    root->setAutoFillBackground(true);
    outer->addTab(root, QStringLiteral("结构体调试"));
    outer->addTab(new QWidget, QStringLiteral("other"));
    window.setCentralWidget(outer);
    window.resize(1400, 700);
    window.show();
    if (!shown)
        outer->setCurrentIndex(1);
    QApplication::processEvents();

    const int perRead = 23; // 2304 frames/s in reads every 10 ms
    int fed = 0;
    QTimer reads;
    reads.setInterval(10);
    QObject::connect(&reads, &QTimer::timeout, controller, [&] {
        for (int i = 0; i < perRead; ++i)
            controller->onStructFrameReceived(pool.at(fed++ % pool.size()));
    });
    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    reads.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    reads.stop();
    const double cpu = processCpuSeconds() - cpuStart;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("%-34s %7d frames  %5.1f s  cpu %6.3f s = %5.2f %% of one core  %6.2f us per frame\n", label, fed,
                wallSeconds, cpu, 100.0 * cpu / wallSeconds, cpu * 1e6 / qMax(1, fed));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--stream") == 0) {
        const bool shown = qstrcmp(argv[2], "hidden") != 0;
        const int seconds = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 5;
        streamCost(shown ? "stream 2304/s, page shown" : "stream 2304/s, page hidden", framePool(), shown, seconds);
        return 0;
    }
    const int frames = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    const QList<QVariantMap> pool = framePool();

    bool held = burst("follow on, tab all", pool, frames, true, 0);
    held = burst("follow on, structure tab", pool, frames, true, 1) && held;
    held = burst("follow off, tab all", pool, frames, false, 0) && held;
    refillCost("refill, ranging frame", decoded(rangingFrame(1)));
    refillCost("refill, extended ranging frame", decoded(extendedFrame(1)));
    refillCost("refill, extended response", decoded(extendedResponseFrame()));
    streamCost("stream 2304/s, page shown", pool, true, 5);
    streamCost("stream 2304/s, page hidden", pool, false, 5);
    if (!held)
        std::fprintf(stderr, "the page did not hold the newest %d frames\n", StructDebugPageController::kMaxFrames);
    return held ? 0 : 1;
}
