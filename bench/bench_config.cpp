// Configuration page costs, offscreen: building the whole form (with the page's set-up), one
// reset, one fill from a read configuration and one collect; medians over repeated runs.
// With --startup: milliseconds from main() to the real main window's first exposure, once.
// Usage: bench_config [runs]   (default 20)
//        bench_config --startup
#include "app/mainwindow.h"
#include "config/uwbconfigpagecontroller.h"
#include "link/configmap.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Times how long the configuration page takes to set up, reset, fill and collect, or, with
// --startup, how long the program takes to show its main window. main() builds one configuration
// map up front, then makes a fresh Page for each run and times four controller calls in a fixed
// order, each working on the form the previous one left. The results are printed as medians in
// milliseconds. The clock below serves only the --startup path: main() starts it before
// constructing QApplication, so that constructor is part of the figure.
QElapsedTimer sinceMain;

// The page as the main window's form lays it out.
struct Page
{
    // Owns the widget tree: the central widget and the controls are children of this window and go
    // with it when the Page leaves scope at the end of a run.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    UwbConfigPageController *controller = nullptr;

    explicit Page(const QString &logPath)
    {
        auto *page = new QWidget(window.get());
        window->setCentralWidget(page);
        auto *layout = new QVBoxLayout(page);
        auto *basic = new QFormLayout;
        basic->setObjectName(QStringLiteral("formLayoutUwbConfig"));
        auto *channel = new QComboBox(page);
        channel->addItems({QStringLiteral("5"), QStringLiteral("9")});
        auto *prf = new QComboBox(page);
        prf->addItems({QStringLiteral("16 MHz"), QStringLiteral("64 MHz")});
        auto *rate = new QComboBox(page);
        rate->addItems({QStringLiteral("110 Kbps"), QStringLiteral("850 Kbps"), QStringLiteral("6.8 Mbps")});
        auto *preamble = new QComboBox(page);
        preamble->addItems({QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("1024")});
        auto *tag = new QLineEdit(page);
        for (QWidget *w : {static_cast<QWidget *>(channel), static_cast<QWidget *>(prf), static_cast<QWidget *>(rate),
                           static_cast<QWidget *>(preamble), static_cast<QWidget *>(tag)})
            basic->addRow(new QLabel(QStringLiteral("x"), page), w);
        layout->addLayout(basic);
        auto *buttons = new QHBoxLayout;
        buttons->setObjectName(QStringLiteral("horizontalLayoutPage3Buttons"));
        auto *read = new QPushButton(QStringLiteral("读取配置"), page);
        auto *save = new QPushButton(QStringLiteral("保存配置"), page);
        buttons->addWidget(read);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        controller = new UwbConfigPageController({channel, prf, rate, preamble, tag, read, save, window->statusBar()},
                                                 window.get());
        controller->setLogFilePath(logPath);
    }
};

// Sorts its own copy, so the caller's vector keeps its order. An even count gives the upper of the
// two middle values: with 20 runs that is index 10, the 11th smallest. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QVariantMap moduleConfig()
{
    // The configuration a module reports, through the same encoders and builder as a real read.
    QVariantMap c;
    c.insert(QStringLiteral("deviceType"), 0);
    c.insert(QStringLiteral("initMacAddr"), 0x1001);
    c.insert(QStringLiteral("respMacAddr"), 0x1001);
    c.insert(QStringLiteral("firmwareVersion"), QStringLiteral("2.0.1"));
    c.insert(QStringLiteral("rangingTimeInterval"), 20);
    // Has to agree with the number of entries the loop below appends to the table.
    c.insert(QStringLiteral("nAoaLutEntryCnt"), 21);
    c.insert(QStringLiteral("dataRate"), 15);
    c.insert(QStringLiteral("nChannel"), 9);
    QVariantList aoa;
    // Angles run from -60 to 60 in steps of 6 and the phase from 0 to 20000, so i = 10 gives angle
    // 0 with phase 10000.
    for (int i = 0; i < 21; ++i)
        aoa.append(QVariantMap{{QStringLiteral("angle"), -60 + 6 * i}, {QStringLiteral("deltaPhase"), 1000 * i}});
    c.insert(QStringLiteral("aoaLut"), aoa);
    return uwb::buildConfigMap(uwb::encodeBasicResponse(c), uwb::encodeExtResponse(c));
}

int startup(QApplication &app)
{
    QTemporaryDir logDir; // the serial page's log, out of the build tree
    // Declared after logDir, so the window is destroyed first and its log directory is still there
    // while it shuts down.
    MainWindow window(logDir.path());
    // The size the figures are taken at, whatever screen the bench runs on.
    window.resize(1400, 700);
    window.show();
    // show() returns before the window is on screen and the handle may still be null, so events
    // are dispatched until the platform reports the window exposed.
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        app.processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("startup_to_exposed_ms %.1f\n", sinceMain.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    sinceMain.start();
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--startup")))
        return startup(app);
    // Text that is not a number converts to 0 and is raised to 1, so there is at least one run and
    // the medians have a value.
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("NAVRIX_uwb_config.log"));
    const QVariantMap config = moduleConfig();
    if (config.isEmpty()) {
        std::fprintf(stderr, "no configuration built\n");
        return 1;
    }
    std::vector<double> build, reset, fill, collect;
    int keys = 0;
    // A new Page per run means setupPage() starts from an unbuilt form every time. Building and
    // destroying the Page itself falls outside the timed stretches.
    for (int r = 0; r < runs; ++r) {
        Page page(logPath);
        QElapsedTimer t;
        t.start();
        page.controller->setupPage();
        build.push_back(t.nsecsElapsed() / 1e6);
        // The clock restarts after the previous result is stored, so growing that vector is not
        // charged to the next step.
        t.restart();
        page.controller->resetFormToDefaults();
        reset.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        page.controller->onUwbConfigReadData(config);
        fill.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        keys = int(page.controller->collectConfigMap().size());
        collect.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("runs %d (medians)\n", runs);
    std::printf("setup_build_ms  %.2f\n", median(build));
    std::printf("reset_ms        %.3f\n", median(reset));
    std::printf("fill_ms         %.3f\n", median(fill));
    std::printf("collect_ms      %.3f  (%d keys)\n", median(collect), keys);
    return 0;
}
