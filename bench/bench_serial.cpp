// Cost of the serial page's receive path: a mixed module stream (mostly ranging frames, some
// extended frames, text lines, debug frames and configuration answers) fed from memory in
// port-sized reads of varying length through the controller, with the daily log file and the
// batched receive view live, offscreen. Optionally with the struct debug page and/or the
// position page connected, to show what each page adds.
// Usage: bench_serial [frames] [--no-view] [--inspect] [--page inspect] [--page position] [--chunk BYTES]
//   --inspect        connects a bare receiver to uwbStructFrameReceived (the inspection map is built)
//   --page inspect   connects the struct debug page, shown
//   --page position  connects the position page, shown
#include "link/configmap.h"
#include "link/frameencode.h"
#include "link/payloads.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"
#include "tools/simconfig.h"
#include "inspect/structdebugpagecontroller.h"
#include "position/uwbpositiondatapagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// The rate the last printed figure is measured against: a run at 23040 ranging frames per second
// reports 10.0x.
constexpr double kLineRate = 2304.0;

// One period of the stream; `ranging` counts its ranging frames.
QByteArray period(int frames, int *ranging)
{
    QByteArray bytes;
    uwb::RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x0001;
    const QVariantMap config = sim::defaultModuleConfig(1, 0x0001, {0x0100, 0x0101, 0x0102});
    *ranging = 0;
    // With 4096 frames the period holds 204 extended frames, 81 text lines, 40 debug frames and
    // two rounds of configuration answers, after i = 1999 and 3999. A period under 2000 frames
    // would hold no configuration answers.
    for (int i = 0; i < frames; ++i) {
        s.peerMac = quint16(0x0100 + i % 8);
        s.distanceCm = 200 + i % 300;
        s.angleRespAzimuth = (i * 37) % 9000 - 4500;
        s.angleRespElevation = (i * 13) % 3000 - 1500;
        // The counter wraps at 256 and the peer repeats every 8 frames. Since 4096 is a multiple
        // of both, replaying the period continues the two sequences without a jump.
        s.frameCount = quint8(i);
        bytes += uwb::encodeRangingFrame(s);
        ++*ranging;
        if (i % 20 == 19) {
            uwb::RangingExtValues ext;
            // Carries the same counter as the ranging frame appended just before it, so the pair
            // belongs together.
            ext.frameCount = quint8(i);
            ext.rawDeltaPhase[0] = i % 4000;
            ext.custValid[0] = true;
            bytes += uwb::encodeRangingExtFrame(ext);
        }
        if (i % 50 == 49)
            bytes += "OK ranging " + QByteArray::number(i) + "\r\n";
        if (i % 100 == 99) {
            const qint32 debug[8] = {i, -i, 1, 2, 3, 4, 5, 6};
            bytes += uwb::encodeDebugFrame(debug);
        }
        if (i % 2000 == 1999) {
            bytes += uwb::encodeBasicResponse(config);
            bytes += uwb::encodeExtResponse(config);
            bytes += uwb::encodeEuiResponse(config);
            bytes += uwb::encodeEleLutResponse(config);
        }
    }
    return bytes;
}

struct PositionPage {
    QWidget page;
    QGraphicsView *view = new QGraphicsView(&page);
    QWidget *pitch = new QWidget(&page);
    QTableWidget *table = new QTableWidget(0, 3, &page);
    QLabel labels[9];
    QPushButton record;
    QStatusBar status;
    std::unique_ptr<UwbPositionDataPageController> controller;
    PositionPage()
    {
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(pitch);
        layout->addWidget(view);
        layout->addWidget(table);
        pitch->setFixedHeight(100);
        controller = std::make_unique<UwbPositionDataPageController>(UwbPositionDataPageController::Widgets{
            view, pitch, table, &labels[0], &labels[1], &labels[2], &labels[3], &labels[4], &labels[5], &labels[6],
            &labels[7], &labels[8], &record, &status});
        controller->setupPage();
        page.resize(1000, 600);
        page.show();
    }
};
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 200000;
    bool withView = true;
    bool inspect = false;
    bool inspectPage = false;
    bool positionPage = false;
    int chunk = 512;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-view"))
            withView = false;
        else if (!std::strcmp(argv[i], "--inspect"))
            inspect = true;
        else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            ++i;
            inspectPage |= !std::strcmp(argv[i], "inspect");
            positionPage |= !std::strcmp(argv[i], "position");
        } else if (!std::strcmp(argv[i], "--chunk") && i + 1 < argc)
            chunk = qMax(1, std::atoi(argv[++i]));
        else
            frames = qMax(1, std::atoi(argv[i]));
    }

    QComboBox port, baud, dataBits, parity, stopBits;
    QPushButton open, getConfig, clear;
    QLabel crc, rate, version;
    SerialReceiveView view;
    QStatusBar statusBar;
    view.resize(900, 500);
    view.show();
    QTemporaryDir appDir;
    SerialConfigPageController serial({&port, &baud, &dataBits, &parity, &stopBits, &open, &getConfig, &clear, nullptr,
                                       &crc, &rate, &version, withView ? &view : nullptr, &statusBar});
    serial.setLogApplicationDirectory(appDir.path());
    serial.setPortLister([] { return QStringList(); });
    serial.initializeUi();
    qint64 samples = 0;
    qint64 inspected = 0;
    QObject counter;
    QObject::connect(&serial, &SerialConfigPageController::rangingSampleReceived, &counter, [&samples] { ++samples; });
    if (inspect)
        QObject::connect(&serial, &SerialConfigPageController::uwbStructFrameReceived, &counter,
                         [&inspected](const QVariantMap &) { ++inspected; });

    QStatusBar inspectStatus;
    std::unique_ptr<StructDebugPageController> structDebug;
    std::unique_ptr<QWidget> structPage;
    if (inspectPage) {
        structPage = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(structPage.get());
        structDebug = std::make_unique<StructDebugPageController>(&inspectStatus);
        layout->addWidget(structDebug->buildUi(structPage.get()));
        structPage->resize(1200, 700);
        structPage->show();
        QObject::connect(&serial, &SerialConfigPageController::frameCut, structDebug.get(),
                         &StructDebugPageController::onFrameCut);
    }
    std::unique_ptr<PositionPage> position;
    if (positionPage) {
        position = std::make_unique<PositionPage>();
        QObject::connect(&serial, &SerialConfigPageController::rangingSampleReceived, position->controller.get(),
                         &UwbPositionDataPageController::onRangingSample);
    }

    int rangingPerPeriod = 0;
    const QByteArray bytes = period(4096, &rangingPerPeriod);
    // A port hands over what arrived since the last read: lengths vary around the chunk size.
    QRandomGenerator reads(42);
    QElapsedTimer timer;
    timer.start();
    qsizetype at = 0;
    while (samples < frames) {
        const qsizetype want = 1 + qsizetype(reads.bounded(2 * chunk));
        const qsizetype n = qMin<qsizetype>(want, bytes.size() - at);
        serial.processReceivedBytes(QByteArray::fromRawData(bytes.constData() + at, n));
        at = (at + n) % bytes.size();
        QCoreApplication::processEvents(); // batched view appends and page timers run here
    }
    serial.flushReceiveView();
    QCoreApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double perSecond = samples / seconds;
    std::printf("ranging frames %lld (inspected %lld), view %s, inspect page %s, position page %s, reads ~%d bytes\n",
                qlonglong(samples), qlonglong(inspected), withView ? "on" : "off", inspectPage ? "on" : "off",
                positionPage ? "on" : "off", chunk);
    std::printf("wall %.2f s, %.0f ranging frames/s, %.2f us/ranging frame, %.1fx the line's %g frames/s\n", seconds,
                perSecond, 1e6 * seconds / double(samples), perSecond / kLineRate, kLineRate);
    return 0;
}
