// Several modules in one window against the real simulator's network, a terminal per module:
// opened from the serial page or at start, listed with their roles and MACs, a port refused
// when it is open already, the selected one shown and read, and one closed while the others go
// on streaming.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "../support/simprocess.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"

#include <QComboBox>
#include <QDirIterator>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 30000; // generous: the suite runs in parallel and under sanitizers

enum Column { ColPort, ColRole, ColMac, ColState, ColRate, ColCrc };

struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    QTableWidget *modules = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetModules"));
    QComboBox *port = window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
    QPushButton *openButton = window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
    QPushButton *closeModule = window->findChild<QPushButton *>(QStringLiteral("pushButtonCloseModule"));

    bool isComplete() const { return serial && modules && port && openButton && closeModule; }

    void pressOpen(const QString &path)
    {
        port->setEditText(path);
        openButton->click();
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = modules->item(row, column);
        return item ? item->text() : QString();
    }

    int rowOf(const QString &path) const
    {
        for (int r = 0; r < modules->rowCount(); ++r) {
            if (cell(r, ColPort) == path)
                return r;
        }
        return -1;
    }

    // "role mac" of every listed module, as the simulator announces its terminals.
    QSet<QString> listed() const
    {
        QSet<QString> seen;
        for (int r = 0; r < modules->rowCount(); ++r)
            seen.insert(cell(r, ColPort) + QLatin1Char(' ') + cell(r, ColRole) + QLatin1Char(' ') + cell(r, ColMac));
        return seen;
    }

    bool streams(const QString &path) const
    {
        const int row = rowOf(path);
        return row >= 0 && cell(row, ColRate).toDouble() > 0;
    }
};

QSet<QString> announced(const QList<simtest::NetworkTerminal> &terminals)
{
    QSet<QString> expected;
    for (const simtest::NetworkTerminal &t : terminals)
        expected.insert(QStringLiteral("%1 %2 %3").arg(t.path, t.role,
                                                       QStringLiteral("%1").arg(t.mac, 4, 16, QLatin1Char('0')).toUpper()));
    return expected;
}

bool logNamed(const QString &path)
{
    QString tag = path;
    tag.replace(QLatin1Char('/'), QLatin1Char('_'));
    tag.remove(0, 1);
    QDirIterator it(testlogs::directory(), {QStringLiteral("NAVRIX_serial_config_*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.next().contains(tag + QLatin1Char('_')))
            return true;
    }
    return false;
}

} // namespace

class TestMainWindowModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (run through ctest)");
    }

    void threeFromSerialPage()
    {
        QProcess sim;
        const QList<simtest::NetworkTerminal> terminals =
            simtest::startNetwork(sim, {"--network", "2", "--rate", "50", "--seed", "7", "--duration", "120"}, 3);
        QCOMPARE(terminals.size(), 3);
        Window w;
        QVERIFY(w.isComplete());
        QVERIFY(!w.modules->isVisibleTo(w.window.get()));

        for (const simtest::NetworkTerminal &t : terminals) {
            w.pressOpen(t.path);
            // The next one opens beside it once this one is the page's or listed.
            QTRY_VERIFY_WITH_TIMEOUT(w.serial->isPortOpen() && w.rowOf(t.path) >= 0, kWaitMs);
        }
        QCOMPARE(w.modules->rowCount(), 3);
        QVERIFY(w.modules->isVisibleTo(w.window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(w.listed(), announced(terminals), kWaitMs);
        // Each further module writes a daily log of its own, named after its port.
        QVERIFY(logNamed(terminals.at(1).path));
        QVERIFY(logNamed(terminals.at(2).path));

        // A port a further module has open already is refused.
        for (int i : {1, 2}) {
            w.window->statusBar()->clearMessage();
            w.pressOpen(terminals.at(i).path);
            QCOMPARE(w.window->statusBar()->currentMessage(),
                     QStringLiteral("端口 %1 已打开").arg(terminals.at(i).path));
            QCOMPARE(w.modules->rowCount(), 3);
        }
        QVERIFY(w.serial->isPortOpen());

        // The selected module has the receive view, the counters and GET.
        {
            auto *view = w.window->findChild<SerialReceiveView *>(QStringLiteral("plainTextEditSerialRx"));
            QVERIFY(view);
            const simtest::NetworkTerminal &tag = terminals.at(2);
            w.modules->setCurrentCell(w.rowOf(tag.path), 0);
            QCOMPARE(view->lineCount(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(view->lineCount() > 0, kWaitMs);
            QSignalSpy read(w.serial, &SerialConfigPageController::uwbConfigReadData);
            w.window->findChild<QPushButton *>(QStringLiteral("pushButtonGetUwbConfig"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(read.count() >= 1, kWaitMs); // the table's answer may follow
            QCOMPARE(read.at(0).at(0).toMap().value(QStringLiteral("initMacAddr")).toInt(), int(tag.mac));
            const auto my = [](quint16 mac) {
                return QStringLiteral("MY=0X%1").arg(mac, 4, 16, QLatin1Char('0')).toUpper();
            };
            QVERIFY(view->toPlainText().contains(my(tag.mac)));
            QVERIFY(!view->toPlainText().contains(my(terminals.at(0).mac)));
            QVERIFY(!view->toPlainText().contains(my(terminals.at(1).mac)));
        }

        // Closing one leaves the others streaming.
        const int row = w.rowOf(terminals.at(1).path);
        QVERIFY(row > 0);
        w.modules->setCurrentCell(row, 0);
        w.closeModule->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.modules->rowCount(), 2, kWaitMs);
        QCOMPARE(w.rowOf(terminals.at(1).path), -1);
        QVERIFY(w.serial->isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(w.streams(terminals.at(0).path) && w.streams(terminals.at(2).path), kWaitMs);
        sim.terminate();
        sim.waitForFinished(5000);
    }

    void portsAtStart_data()
    {
        QTest::addColumn<QList<int>>("asked"); // terminals, by index
        QTest::addColumn<int>("opened");
        QTest::newRow("two") << QList<int>{0, 1} << 2;
        QTest::newRow("one twice") << QList<int>{1, 1} << 1;
    }

    void portsAtStart()
    {
        QFETCH(QList<int>, asked);
        QFETCH(int, opened);
        QProcess sim;
        const QList<simtest::NetworkTerminal> terminals =
            simtest::startNetwork(sim, {"--network", "1", "--rate", "50", "--seed", "9", "--duration", "120"}, 2);
        QCOMPARE(terminals.size(), 2);
        Window w;
        QVERIFY(w.isComplete());
        QStringList ports;
        for (int i : asked)
            ports.append(terminals.at(i).path);
        w.window->openPorts(ports);
        QTRY_VERIFY_WITH_TIMEOUT(w.serial->isPortOpen(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.modules->rowCount(), opened, kWaitMs);
        for (int i : asked)
            QTRY_VERIFY_WITH_TIMEOUT(w.streams(terminals.at(i).path), kWaitMs);
        sim.terminate();
        sim.waitForFinished(5000);
    }
};

QTEST_MAIN(TestMainWindowModules)
#include "tst_mainwindowmodules.moc"
