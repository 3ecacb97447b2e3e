// Several modules at once: the real main window shows the simulator's network (an anchor and its
// tags, default two anchors and two tags, each module at the line's limit) while every module is
// read on a link thread of its own into the window's one sample hub, optionally recorded as a
// session folder by the position page's record button. Reports per module the frames sent and
// received, the whole program's CPU share and the GUI thread's stalls.
// Usage: bench_modules_pty [--seconds S] [--tags N] [--anchors N] [--rate HZ] [--page NAME]
//                          [--record] [--gui-stall-ms N --stall-every-ms M] [--sim PATH]
// Every module is opened from the serial page as a user would (the page lists them all, the
// first one's receive view shown, the others' lines kept). A frame the simulator could not send
// when due counts as lost.
#include "e2esupport.h"
#include "windowsupport.h"

#include "app/mainwindow.h"
#include "link/samplehub.h"
#include "position/uwbpositiondatapagecontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

struct Module {
    QString path;
    QString name; // "RESP 0x1001"
    quint16 hubId = 0;
    qint64 sent = -1;
    qint64 skipped = 0;
    qint64 received = 0;
};

// Rows below the header of every file in `folder`.
qint64 rowsIn(const QString &folder)
{
    qint64 rows = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd())
            rows += file.readLine().isEmpty() ? 0 : 1;
        rows -= 1;
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Several modules at once in the real window, against the simulator's network."));
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption tagsOpt(QStringLiteral("tags"), QStringLiteral("Tags of the network."), QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption anchorsOpt(QStringLiteral("anchors"), QStringLiteral("Anchors beyond the first."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Frames per second of the busiest module."), QStringLiteral("HZ"), QStringLiteral("2304"));
    const QCommandLineOption pageOpt(QStringLiteral("page"), QStringLiteral("Page shown during the run."), QStringLiteral("NAME"), QStringLiteral("position"));
    const QCommandLineOption recordOpt(QStringLiteral("record"), QStringLiteral("Record every module into a session folder meanwhile."));
    const QCommandLineOption guiStallOpt(QStringLiteral("gui-stall-ms"), QStringLiteral("Block the GUI thread this long, every --stall-every-ms."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption stallEveryOpt(QStringLiteral("stall-every-ms"), QStringLiteral("Interval of the GUI stalls."), QStringLiteral("M"), QStringLiteral("6000"));
    const QCommandLineOption simOpt(QStringLiteral("sim"), QStringLiteral("Path of kavrelo-module-sim."), QStringLiteral("PATH"));
    parser.addOptions({secondsOpt, tagsOpt, anchorsOpt, rateOpt, pageOpt, recordOpt, guiStallOpt, stallEveryOpt, simOpt});
    parser.process(app);
    const int seconds = parser.value(secondsOpt).toInt();
    const int modulesWanted = 1 + parser.value(anchorsOpt).toInt() + parser.value(tagsOpt).toInt();
    bench::Simulator sim;
    std::vector<Module> modules;
    if (sim.start(parser.value(simOpt), {QStringLiteral("--network"), parser.value(tagsOpt), QStringLiteral("--anchors"),
                                         parser.value(anchorsOpt), QStringLiteral("--rate"), parser.value(rateOpt),
                                         QStringLiteral("--duration"), QString::number(seconds)})) {
        // "PATH ROLE 0xMAC" for each module.
        for (const QString &line : sim.announcements(modulesWanted)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3)
                modules.push_back({parts.at(0), parts.at(1) + QLatin1Char(' ') + parts.at(2)});
        }
    }
    if (int(modules.size()) != modulesWanted) {
        std::fprintf(stderr, "the simulator did not announce %d modules: %s\n", modulesWanted, qPrintable(sim.path()));
        return 1;
    }

    QTemporaryDir logDir;
    MainWindow window(logDir.path());
    window.resize(1400, 700);
    window.show();
    auto *hub = window.findChild<uwb::SampleHub *>(QStringLiteral("sampleHub"));
    bench::SerialPage serialPage(&window);
    QTabWidget *tabs = serialPage.tabs();
    if (!hub || !serialPage.found())
        return 1;
    const int tab = bench::tabIndexOf(tabs, parser.value(pageOpt));
    if (tab < 0) {
        std::fprintf(stderr, "no page %s\n", qPrintable(parser.value(pageOpt)));
        return 1;
    }

    // Every live sample, counted per module as the hub takes it (by its id, known once open).
    std::array<std::atomic<qint64>, 64> receivedById{};
    hub->subscribeDirect(uwb::UseReceived, [&receivedById](const uwb::HubSample &s) {
        if (s.module < receivedById.size())
            receivedById[s.module].fetch_add(1, std::memory_order_relaxed);
    });

    // Every module from the serial page, as a user opens them: the first one becomes the page's,
    // each other one joins the page's list.
    for (const Module &m : modules) {
        if (!serialPage.open(m.path))
            return 1;
    }
    for (Module &m : modules) {
        for (const uwb::HubModule &h : hub->modules()) {
            if (h.port == m.path)
                m.hubId = h.id;
        }
    }
    tabs->setCurrentIndex(tab);

    // The position page's record button, with several modules open: a session folder.
    QTemporaryDir sessionDir;
    const QString sessionFolder = sessionDir.filePath(QStringLiteral("session"));
    auto *position = window.findChild<UwbPositionDataPageController *>();
    auto *record = window.findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
    if (parser.isSet(recordOpt)) {
        if (!position || !record)
            return 1;
        position->setSaveFileNameProvider(
            [sessionFolder](QWidget *, const QString &, const QString &, const QString &) { return sessionFolder; });
        record->click();
        if (!position->isRecording() || position->recordingPath() != sessionFolder) {
            std::fprintf(stderr, "cannot record a session\n");
            return 1;
        }
    }

    bench::GuiStalls stalls(parser.value(guiStallOpt).toInt(), parser.value(stallEveryOpt).toInt());
    stalls.start();

    bench::StallProbe probe;
    bench::CpuMeter cpu;
    cpu.start();
    probe.start();
    sim.quitWhenDone(seconds + 30);
    app.exec();
    probe.stop();
    stalls.stop();
    cpu.stop();
    const double wallSeconds = cpu.wallSeconds();
    qint64 rows = 0;
    if (parser.isSet(recordOpt) && position->isRecording()) {
        record->click();
        rows = rowsIn(sessionFolder);
    }
    for (Module &m : modules)
        m.received = m.hubId < receivedById.size() ? receivedById[m.hubId].load() : 0;

    bool complete = true;
    for (const QString &line : sim.summary().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (Module &m : modules) {
            if (line.startsWith(m.name + QLatin1Char(' '))) {
                m.sent = bench::summaryCount(line, QStringLiteral("ranging"));
                m.skipped = bench::summaryCount(line, QStringLiteral("skipped"));
            }
        }
    }
    std::printf("modules             %zu on page %s, %.0f s\n", modules.size(), qPrintable(parser.value(pageOpt)), wallSeconds);
    for (const Module &m : modules) {
        std::printf("  %-12s sent %lld, received %lld (lost %lld), skipped by the simulator %lld, %.0f frames/s\n",
                    qPrintable(m.name), static_cast<long long>(m.sent), static_cast<long long>(m.received),
                    static_cast<long long>(m.sent - m.received), static_cast<long long>(m.skipped),
                    m.sent / double(std::max(1, seconds)));
        complete = complete && m.sent >= 0 && m.sent == m.received && m.skipped == 0;
    }
    if (parser.isSet(recordOpt))
        std::printf("session rows        %lld in %d files\n", static_cast<long long>(rows), int(modules.size()));
    if (stalls.stallMs() > 0)
        std::printf("gui stalls          %d x %d ms\n", stalls.count(), stalls.stallMs());
    std::printf("cpu share           %.1f %% of one core (gui thread %.1f %%, other threads %.1f %%)\n", cpu.share(),
                cpu.guiShare(), cpu.otherShare());
    std::printf("stalls (5 ms probe) p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", probe.percentile(50), probe.percentile(99),
                probe.maximum());
    return complete ? 0 : 2;
}
