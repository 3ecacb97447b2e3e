// The main window's part of the serial page: the controller on the form's widgets, the
// corner indicator that follows it and the Refresh action.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
const QString kRed = QStringLiteral("QLabel { border-radius: 5px; background-color: #dc2626; }");
const QString kGreen = QStringLiteral("QLabel { border-radius: 5px; background-color: #16a34a; }");
} // namespace

class TestMainWindowSerial : public QObject
{
    Q_OBJECT

private slots:
    void serialPageIsWired()
    {
        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        QVERIFY(serial);
        QCOMPARE(serial->parent(), &window);
        auto *indicator = window.findChild<QLabel *>(QStringLiteral("labelSerialIndicator"));
        auto *status = window.findChild<QLabel *>(QStringLiteral("labelSerialStatus"));
        auto *version = window.findChild<QLabel *>(QStringLiteral("labelVersionInfo"));
        auto *rx = window.findChild<SerialReceiveView *>(QStringLiteral("plainTextEditSerialRx"));
        auto *port = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
        auto *baud = window.findChild<QComboBox *>(QStringLiteral("comboBoxBaudRate"));
        auto *open = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
        QVERIFY(indicator && status && version && rx && port && baud && open);

        // The initial closed state was emitted before the corner was connected.
        QCOMPARE(status->text(), QStringLiteral("串口：未打开"));
        QCOMPARE(indicator->styleSheet(), kRed);
        QCOMPARE(version->text(), SerialConfigPageController::versionText());
        QCOMPARE(baud->currentText(), QStringLiteral("460800"));
        QCOMPARE(open->text(), QStringLiteral("Open Serial"));
        QTRY_VERIFY(rx->toPlainText().endsWith(QStringLiteral("[SYS] RX ready"))); // appended in batches
        // "暂停显示" holds the view; the lines still reach its buffer.
        auto *pause = window.findChild<QCheckBox *>(QStringLiteral("checkBoxPauseSerialRx"));
        QVERIFY(pause);
        QCOMPARE(pause->text(), QStringLiteral("暂停显示"));
        QVERIFY(!pause->isChecked() && !rx->isPaused());
        pause->click();
        QVERIFY(rx->isPaused());
        pause->click();
        QVERIFY(!rx->isPaused());
        auto *reconnect = window.findChild<QCheckBox *>(QStringLiteral("checkBoxAutoReconnect"));
        QVERIFY(reconnect);
        QCOMPARE(reconnect->text(), QStringLiteral("自动重连"));
        QVERIFY(!reconnect->isChecked()); // off at start

        window.findChild<QAction *>(QStringLiteral("actionRefresh"))->trigger();
        QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Ports refreshed: ")));

        // A failed open: the corner reads closed, the status bar tells why.
        port->setEditText(QStringLiteral("/dev/kavrelo-no-such-port"));
        open->click();
        QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Open failed: ")));
        QCOMPARE(status->text(), QStringLiteral("Serial: closed"));
        QCOMPARE(indicator->styleSheet(), kRed);
    }

    void logDirectoryTakesTheFirstLine()
    {
        // Harnesses run from a build tree: their log goes elsewhere from the first line on.
        // (Other tests beside this one write to the program's folder at the same time, so only
        // the given folder is looked at.)
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            MainWindow window(dir.path());
            QVERIFY(window.findChild<SerialConfigPageController *>());
        }
        const QStringList logs =
            QDir(dir.filePath(QStringLiteral("logs"))).entryList({QStringLiteral("*.log")}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        QFile log(dir.filePath(QStringLiteral("logs/") + logs.constFirst()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(log.readAll().endsWith("[SYS] RX ready\r\n"), qPrintable(log.fileName()));
    }

    void cornerFollowsOpenAndClose()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !::ptsname(master)) {
            if (master >= 0)
                ::close(master);
            QSKIP("no pseudo-terminals here");
        }
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        {
            MainWindow window(testlogs::directory());
            auto *indicator = window.findChild<QLabel *>(QStringLiteral("labelSerialIndicator"));
            auto *status = window.findChild<QLabel *>(QStringLiteral("labelSerialStatus"));
            auto *port = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
            auto *open = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
            port->setEditText(slave);
            open->click();
            QTRY_COMPARE(status->text(), QStringLiteral("Serial: opened"));
            QCOMPARE(indicator->styleSheet(), kGreen);
            QCOMPARE(open->text(), QStringLiteral("Close Serial"));
            open->click();
            QTRY_COMPARE(status->text(), QStringLiteral("Serial: closed"));
            QCOMPARE(indicator->styleSheet(), kRed);
            open->click(); // left open: the window closes it when destroyed
            QTRY_COMPARE(status->text(), QStringLiteral("Serial: opened"));
        }
        ::close(master);
    }
};

QTEST_MAIN(TestMainWindowSerial)
#include "tst_mainwindowserial.moc"
