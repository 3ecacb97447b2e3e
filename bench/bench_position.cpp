// Position page cost per accepted sample: 8 moving peers fed through the live slot of a shown
// (offscreen) page, with and without recording, and with the event loop painting in between.
// Usage: bench_position [samples]   (default 200000)
//        bench_position --window [updates]   (default 400)
// --window: the real main window with the position page shown; each display update takes 50 ms
// of samples (8 peers with noise, as the simulator sends them), writes the display and paints it.
// Reports the cost of writing and of painting per update (thread CPU), for profiles and callgrind.
#include "app/mainwindow.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "e2esupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QEvent>
#include <QFormLayout>
#include <QHash>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
constexpr int kPeers = 8;
constexpr double kSamplesPerSecond = 2304.0;

struct Page {
    QWidget window;
    QLabel *labels[9];
    QGraphicsView *view;
    QWidget *container;
    QTableWidget *table;
    QPushButton *button;
    QStatusBar *status;
    UwbPositionDataPageController *controller;
    qint64 nowMs = 1714560000000;

    Page()
    {
        auto *outer = new QVBoxLayout(&window);
        auto *split = new QHBoxLayout;
        auto *mapSide = new QVBoxLayout;
        container = new QWidget(&window);
        container->setFixedHeight(100);
        view = new QGraphicsView(&window);
        button = new QPushButton(QStringLiteral("录制定位帧"), &window);
        mapSide->addWidget(container);
        mapSide->addWidget(view, 1);
        mapSide->addWidget(button);
        auto *statusSide = new QVBoxLayout;
        auto *form = new QFormLayout;
        for (QLabel *&label : labels) {
            label = new QLabel(&window);
            form->addRow(QStringLiteral("—"), label);
        }
        table = new QTableWidget(0, 3, &window);
        statusSide->addLayout(form);
        statusSide->addWidget(table, 1);
        split->addLayout(mapSide, 7);
        split->addLayout(statusSide, 3);
        outer->addLayout(split);
        status = new QStatusBar(&window);
        outer->addWidget(status);
        controller = new UwbPositionDataPageController({view, container, table, labels[0], labels[1], labels[2],
                                                        labels[3], labels[4], labels[5], labels[6], labels[7],
                                                        labels[8], button, status},
                                                       &window);
        controller->setClock([this] { return nowMs; });
        controller->setupPage();
        window.resize(1400, 700);
        window.show();
    }
};

// Feeds `count` samples; every `paintEvery` samples (0 = never) the event loop runs once; with
// `flushEach` the display is written after every sample, as it was before it followed at display rate.
double run(Page &page, int count, int paintEvery, bool flushEach = false)
{
    const qint64 startMs = page.nowMs;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const int peer = i % kPeers;
        const double phase = i * 0.0005 + peer * 0.7;
        const int distance = 150 + peer * 40 + static_cast<int>(30 * std::sin(phase));
        const int azimuth = static_cast<int>(6000 * std::sin(phase * 0.8));
        const int elevation = static_cast<int>(1500 * std::cos(phase));
        page.nowMs = startMs + static_cast<qint64>(i * 1000.0 / kSamplesPerSecond);
        page.controller->onUwbFrameParsed(0x01, 0, 0x00a1, static_cast<ushort>(0x0b00 + peer), 9, distance, 0,
                                          azimuth, elevation, -azimuth / 2, -elevation, -4530,
                                          static_cast<uchar>(i), true);
        if (flushEach)
            page.controller->flushDisplay();
        if (paintEvery > 0 && i % paintEvery == 0)
            QCoreApplication::processEvents();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0;
}

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The main window with the position page shown: `updates` display updates of 50 ms of samples.
int runWindow(int updates)
{
    QTemporaryDir logDir; // the serial page's log, out of the build tree
    MainWindow window(logDir.path());
    // The size the figures are taken at, whatever screen the bench runs on.
    window.resize(1400, 700);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *controller = window.findChild<UwbPositionDataPageController *>();
    if (!tabs || !controller)
        return 1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == QStringLiteral("UWB定位数据"))
            tabs->setCurrentIndex(i);
    }
    qint64 nowMs = 1714560000000;
    controller->setClock([&nowMs] { return nowMs; });
    QRandomGenerator noise(7);
    const auto gauss = [&noise](double sigma) { return static_cast<int>(std::lround(sigma * (noise.generateDouble() * 2 - 1) * 1.7)); };
    const int perUpdate = static_cast<int>(kSamplesPerSecond * UwbPositionDataPageController::kDisplayIntervalMs / 1000);
    qint64 sample = 0;
    double writeUs = 0;
    double paintUs = 0;
    const auto oneUpdate = [&](bool measure) {
        double t0 = threadCpuMicros();
        for (int i = 0; i < perUpdate; ++i, ++sample) {
            const int peer = static_cast<int>(sample % kPeers);
            // Spread as the simulator spreads its peers: 1.5 to 8.5 m, -40° to 40°, slowly moving;
            // the farthest lines run under the map's overlay.
            const double phase = sample * 0.00002 + peer * 0.7;
            const int distance = 150 + peer * 100 + static_cast<int>(40 * std::sin(phase)) + gauss(3);
            const int azimuth = -3500 + peer * 1000 + static_cast<int>(500 * std::sin(phase * 0.8)) + gauss(80);
            const int elevation = static_cast<int>(1500 * std::cos(phase)) + gauss(80);
            const short rssi = static_cast<short>(-5500 - distance + gauss(150));
            nowMs = 1714560000000 + static_cast<qint64>(sample * 1000.0 / kSamplesPerSecond);
            controller->onUwbFrameParsed(0x01, 0, 0x00a1, static_cast<ushort>(0x0b00 + peer), 9, distance, 0,
                                         azimuth, elevation, -azimuth / 2 + gauss(80), -elevation + gauss(80), rssi,
                                         static_cast<uchar>(sample), true);
        }
        controller->flushDisplay();
        const double t1 = threadCpuMicros();
        QCoreApplication::processEvents();
        const double t2 = threadCpuMicros();
        if (measure) {
            writeUs += t1 - t0;
            paintUs += t2 - t1;
        }
    };
    for (int i = 0; i < 40; ++i)
        oneUpdate(false); // rows, items and caches exist afterwards
    if (qEnvironmentVariableIsSet("DBG")) {
        auto *v = window.findChild<QGraphicsView *>(QStringLiteral("graphicsViewUwb2DMap"));
        std::printf("viewport %d x %d, overlay %d,%d %dx%d, transform %f\n", v->viewport()->width(), v->viewport()->height(),
                    controller->mapOverlay()->x(), controller->mapOverlay()->y(), controller->mapOverlay()->width(),
                    controller->mapOverlay()->height(), v->transform().m11());
        for (QGraphicsItem *item : controller->scene()->items()) {
            const QRect r = v->mapFromScene(item->sceneBoundingRect()).boundingRect();
            std::printf("item %d,%d %dx%d\n", r.x(), r.y(), r.width(), r.height());
        }
    }
    bench::PaintCounter paints;
    QCoreApplication::instance()->installEventFilter(&paints);
    for (int i = 0; i < updates; ++i)
        oneUpdate(true);
    QCoreApplication::instance()->removeEventFilter(&paints);
    std::printf("window, position page shown: %d updates of %d samples\n", updates, perUpdate);
    std::printf("  intake + display written  %8.1f us per update\n", writeUs / updates);
    std::printf("  painted                   %8.1f us per update\n", paintUs / updates);
    std::printf("  together                  %8.1f us per update, %.2f %% of a core at 20 updates/s\n",
                (writeUs + paintUs) / updates, (writeUs + paintUs) / updates * 20 / 1e4);
    QList<QPair<int, QString>> byCount;
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
        byCount.append({it.value(), it.key()});
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("  paints per update:\n");
    for (const auto &entry : byCount)
        std::printf("    %5.2f  %s\n", double(entry.first) / updates, qPrintable(entry.second));
    return 0;
}

void report(const char *what, int count, double micros)
{
    std::printf("%-44s %8d samples  %7.2f us/sample  %10.0f samples/s\n", what, count, micros / count,
                count / (micros / 1e6));
}
} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    qputenv("QT_LOGGING_RULES", "default.warning=false;qt.qpa.*=false");
    if (argc > 1 && QByteArray(argv[1]) == "--window") {
        QApplication app(argc, argv);
        return runWindow(argc > 2 ? QByteArray(argv[2]).toInt() : 400);
    }
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    // Paint about 60 times per second of simulated traffic.
    const int paintEvery = static_cast<int>(kSamplesPerSecond / 60.0);

    Page page;
    QCoreApplication::processEvents();
    run(page, 5000, 0); // warm-up: items, rows and caches exist afterwards
    const int itemsBefore = page.controller->scene()->items().size();

    report("intake only", count, run(page, count, 0));
    report("intake + event loop (~60 paints/s)", count, run(page, count, paintEvery));
    const int flushCount = qMax(1, count / 10);
    report("intake + display written per sample", flushCount, run(page, flushCount, 0, true));

    QTemporaryDir dir;
    page.controller->setSaveFileNameProvider(
        [&dir](QWidget *, const QString &, const QString &, const QString &) { return dir.filePath("bench.csv"); });
    page.button->click();
    report("intake + recording", count, run(page, count, 0));
    page.button->click();

    std::printf("scene items: %d before, %d after (8 peers x 3 items + grid)\n", itemsBefore,
                static_cast<int>(page.controller->scene()->items().size()));
    std::printf("budget at %.0f samples/s: %.1f us/sample\n", kSamplesPerSecond, 1e6 / kSamplesPerSecond);
    return 0;
}
