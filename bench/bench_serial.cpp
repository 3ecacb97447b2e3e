// Cost of the serial page's receive path alone: ranging frames fed from memory in port-sized
// reads through the controller (cutting, [RX_FRAME]/[RANGE] lines into the daily log file,
// the batched receive view, the sample signal), offscreen.
// Usage: bench_serial [frames] [--no-view] [--inspect] [--chunk BYTES]
//   --inspect  connects a receiver to uwbStructFrameReceived, so the inspection map is built
#include "frameencode.h"
#include "payloads.h"
#include "serialconfigpagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {
constexpr double kLineRate = 2304.0;

QByteArray period(int frames)
{
    QByteArray bytes;
    uwb::RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x0001;
    for (int i = 0; i < frames; ++i) {
        s.peerMac = quint16(0x0100 + i % 8);
        s.distanceCm = 200 + i % 300;
        s.angleRespAzimuth = (i * 37) % 9000 - 4500;
        s.frameCount = quint8(i);
        bytes += uwb::encodeRangingFrame(s);
    }
    return bytes;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 200000;
    bool withView = true;
    bool inspect = false;
    int chunk = 512;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-view"))
            withView = false;
        else if (!std::strcmp(argv[i], "--inspect"))
            inspect = true;
        else if (!std::strcmp(argv[i], "--chunk") && i + 1 < argc)
            chunk = qMax(1, std::atoi(argv[++i]));
        else
            frames = qMax(1, std::atoi(argv[i]));
    }

    QComboBox port, baud, dataBits, parity, stopBits;
    QPushButton open, getConfig, clear;
    QLabel crc, rate, version;
    QPlainTextEdit view;
    QStatusBar statusBar;
    view.resize(900, 500);
    view.show();
    QTemporaryDir appDir;
    SerialConfigPageController serial(&port, &baud, &dataBits, &parity, &stopBits, &open, &getConfig, &clear,
                                      nullptr, &crc, &rate, &version, withView ? &view : nullptr, &statusBar);
    serial.setLogApplicationDirectory(appDir.path());
    serial.setPortLister([] { return QStringList(); });
    serial.initializeUi();
    qint64 samples = 0;
    qint64 inspected = 0;
    QObject counter;
    QObject::connect(&serial, &SerialConfigPageController::uwbFrameParsed, &counter, [&samples] { ++samples; });
    if (inspect)
        QObject::connect(&serial, &SerialConfigPageController::uwbStructFrameReceived, &counter,
                         [&inspected](const QVariantMap &) { ++inspected; });

    const int perPeriod = 4096;
    const QByteArray bytes = period(perPeriod);
    QElapsedTimer timer;
    timer.start();
    qint64 fed = 0;
    qsizetype at = 0;
    while (fed < frames) {
        const qsizetype n = qMin<qsizetype>(chunk, bytes.size() - at);
        serial.processReceivedBytes(bytes.mid(at, n));
        at += n;
        if (at == bytes.size()) {
            at = 0;
            fed += perPeriod;
        }
        QCoreApplication::processEvents(); // the view's batched appends run here
    }
    serial.flushReceiveView();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double perSecond = samples / seconds;
    std::printf("frames %lld (inspected %lld), view %s, chunk %d bytes\n", qlonglong(samples), qlonglong(inspected),
                withView ? "on" : "off", chunk);
    std::printf("wall %.2f s, %.0f frames/s, %.2f us/frame, %.1fx the line's %g frames/s\n", seconds, perSecond,
                1e6 * seconds / double(samples), perSecond / kLineRate, kLineRate);
    return 0;
}
