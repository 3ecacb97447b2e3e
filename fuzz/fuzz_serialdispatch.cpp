// The serial page's whole receive path (splitter, cutter, dispatch by command, pairing, log
// lines, signals) fed arbitrary bytes in arbitrary chunks, without a port. The link stays on
// this thread, so each chunk goes through the link and the page's hand-over within the call.
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {
struct Page {
    QComboBox port, baud, dataBits, parity, stopBits;
    QPushButton open, getConfig, clear;
    QLabel crc, rate, version;
    SerialReceiveView view;
    QStatusBar status;
    SerialConfigPageController controller{widgets()};

    SerialConfigPageController::Widgets widgets()
    {
        SerialConfigPageController::Widgets w;
        w.portName = &port;
        w.baudRate = &baud;
        w.dataBits = &dataBits;
        w.parity = &parity;
        w.stopBits = &stopBits;
        w.openPort = &open;
        w.getUwbConfig = &getConfig;
        w.clearSerialRx = &clear;
        w.crcErrorCount = &crc;
        w.receiveRate = &rate;
        w.versionInfo = &version;
        w.receiveView = &view;
        w.statusBar = &status;
        return w;
    }
};
Page *page = nullptr;
int runs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Neither the application nor the page is ever destroyed: the process ends right after the
    // last input, and an application torn down in the exit handlers under live widgets crashes in
    // its post routines (the accessibility factories' clean-up among them).
    new QApplication(*argc, *argv);
    page = new Page;
    // The log must not fill the disk here, nor cost a failed mkdir per batch: a file system that
    // reports no free space pauses it, asked once, and its lines are still formatted and dropped.
    page->controller.setLogApplicationDirectory(QStringLiteral("/proc/kavrelo-fuzz/none"));
    page->controller.setLogSpaceQuery([](const QString &) { return qMakePair(qint64(0), qint64(1) << 40); },
                                      std::numeric_limits<int>::max());
    page->controller.setPortLister([] { return QStringList(); });
    page->controller.keepLinkOnThisThread();
    page->controller.initializeUi();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 61;
    for (size_t pos = 1; pos < size; pos += chunk) {
        const size_t n = size - pos < chunk ? size - pos : chunk;
        page->controller.processReceivedBytes(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data + pos), static_cast<qsizetype>(n)));
    }
    page->controller.flushReceiveView();
    // No event loop runs here: the link's hand-over notices, posted once per take, go now.
    QCoreApplication::sendPostedEvents();
    if (++runs % 500 == 0)
        page->controller.clearReceiveData();
    return 0;
}
