// Several modules in one window against the real simulator's network, a terminal per module:
// opened from the serial page or at start, listed with their roles and MACs, a port refused
// when it is open already, the selected one shown and read, one closed while the others go on
// streaming, and the record button recording a session folder that plays back.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "../support/simprocess.h"
#include "link/recordformat.h"
#include "playback/playbackdialogs.h"
#include "playback/uwbplaybackcontroller.h"
#include "position/sessionrecorder.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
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

    // Each from the serial page in turn: the next one opens beside it once this one is the
    // page's or listed.
    bool openAll(const QList<simtest::NetworkTerminal> &terminals)
    {
        for (const simtest::NetworkTerminal &t : terminals) {
            pressOpen(t.path);
            if (!QTest::qWaitFor([&] { return serial->isPortOpen() && rowOf(t.path) >= 0; }, kWaitMs))
                return false;
        }
        return true;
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

// The rows of a recording below its header, split into their columns; the header line apart.
QList<QStringList> recordedRows(const QString &path, QString *header)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    *header = QString::fromUtf8(file.readLine()).trimmed();
    QList<QStringList> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            rows.append(line.split(QLatin1Char(',')));
    }
    return rows;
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

        QVERIFY(w.openAll(terminals));
        QCOMPARE(w.modules->rowCount(), 3);
        QVERIFY(w.modules->isVisibleTo(w.window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(w.listed(), announced(terminals), kWaitMs);
        // The struct page names the module each frame came from.
        {
            auto *tabs = w.window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
            auto *structPage = w.window->findChild<QWidget *>(QStringLiteral("structDebugPage"));
            auto *header = w.window->findChild<QLabel *>(QStringLiteral("labelStructFrameHeader"));
            QVERIFY(tabs && structPage && header);
            w.window->show(); // a hidden page shows no frame
            QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
            const int serialTab = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(structPage))
                    tabs->setCurrentIndex(i);
            }
            QSet<QString> named;
            const auto nameEveryModule = [&] {
                for (const simtest::NetworkTerminal &t : terminals) {
                    if (header->text().endsWith(QStringLiteral("    模块: ") + t.path))
                        named.insert(t.path);
                }
                return named.size() == terminals.size();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(nameEveryModule(), qPrintable(header->text()), kWaitMs);
            tabs->setCurrentIndex(serialTab);
        }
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

        // The selected module has the receive view, the counters and GET; a module's recent
        // lines are kept while it is not selected, so selecting it shows them at once.
        {
            auto *view = w.window->findChild<SerialReceiveView *>(QStringLiteral("plainTextEditSerialRx"));
            QVERIFY(view);
            const auto my = [](quint16 mac) {
                return QStringLiteral("MY=0X%1").arg(mac, 4, 16, QLatin1Char('0')).toUpper();
            };
            const simtest::NetworkTerminal &tag = terminals.at(2);
            QTRY_VERIFY_WITH_TIMEOUT(w.streams(tag.path), kWaitMs);
            w.modules->setCurrentCell(w.rowOf(tag.path), 0);
            QVERIFY(view->lineCount() > 0);
            QVERIFY(view->toPlainText().contains(my(tag.mac)));
            QVERIFY(!view->toPlainText().contains(my(terminals.at(0).mac)));
            // The page's own module kept its lines meanwhile, and has them back.
            w.modules->setCurrentCell(w.rowOf(terminals.at(0).path), 0);
            QVERIFY(view->toPlainText().contains(my(terminals.at(0).mac)));
            QVERIFY(!view->toPlainText().contains(my(tag.mac)));
            w.modules->setCurrentCell(w.rowOf(tag.path), 0);
            QVERIFY(view->toPlainText().contains(my(tag.mac)));
            QSignalSpy read(w.serial, &SerialConfigPageController::uwbConfigReadData);
            w.window->findChild<QPushButton *>(QStringLiteral("pushButtonGetUwbConfig"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(read.count() >= 1, kWaitMs); // the table's answer may follow
            QCOMPARE(read.at(0).at(0).toMap().value(QStringLiteral("initMacAddr")).toInt(), int(tag.mac));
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

    void recordButtonRecordsSession()
    {
        QProcess sim;
        const QList<simtest::NetworkTerminal> terminals =
            simtest::startNetwork(sim, {"--network", "2", "--rate", "100", "--seed", "13", "--duration", "120"}, 3);
        QCOMPARE(terminals.size(), 3);
        Window w;
        QVERIFY(w.isComplete());
        auto *position = w.window->findChild<UwbPositionDataPageController *>();
        auto *playback = w.window->findChild<UwbPlaybackController *>();
        auto *record = w.window->findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
        QVERIFY(position && playback && record);
        QVERIFY(w.openAll(terminals));
        for (const simtest::NetworkTerminal &t : terminals)
            QTRY_VERIFY_WITH_TIMEOUT(w.streams(t.path), kWaitMs);

        // The button asks for a folder and records each module into a file of its own there.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("session"));
        QStringList asked;
        position->setSaveFileNameProvider([&asked, folder](QWidget *, const QString &caption, const QString &initial,
                                                           const QString &) {
            asked << caption << initial;
            return folder;
        });
        record->click();
        QVERIFY(position->isRecording());
        QCOMPARE(position->recordingPath(), folder);
        QCOMPARE(asked.value(0), QStringLiteral("保存定位会话文件夹"));
        QVERIFY(asked.value(1).startsWith(QLatin1String("uwb_session_")));
        QCOMPARE(record->text(), QStringLiteral("停止录制"));
        QCOMPARE(w.window->statusBar()->currentMessage(), QStringLiteral("开始录制定位帧：%1").arg(folder));
        const auto fileOf = [folder](const simtest::NetworkTerminal &t) {
            return folder + QLatin1Char('/') + SessionRecorder::fileNameFor(t.path);
        };
        QString header;
        for (const simtest::NetworkTerminal &t : terminals)
            QTRY_VERIFY_WITH_TIMEOUT(recordedRows(fileOf(t), &header).size() >= 50, kWaitMs);
        record->click();
        QVERIFY(!position->isRecording());
        QCOMPARE(record->text(), QStringLiteral("录制定位帧"));
        QCOMPARE(w.window->statusBar()->currentMessage(), QStringLiteral("定位帧录制已停止"));

        // One file per module, of the 21 columns, each holding only that module's samples.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files).size(), terminals.size());
        qint64 rows = 0;
        for (const simtest::NetworkTerminal &t : terminals) {
            const QList<QStringList> recorded = recordedRows(fileOf(t), &header);
            QCOMPARE(header, uwb::recordHeaderLine());
            const QString mac = QStringLiteral("0X%1").arg(t.mac, 4, 16, QLatin1Char('0')).toUpper();
            for (const QStringList &row : recorded) {
                QCOMPARE(row.size(), 21);
                QCOMPARE(row.at(uwb::RecordMyMac), mac);
            }
            rows += recorded.size();
        }

        // The folder plays back on one time line: every row, every module.
        PlaybackDialogs dialogs;
        QStringList boxes;
        dialogs.information = [&boxes](QWidget *, const QString &title, const QString &) { boxes << title; };
        dialogs.warning = [&boxes](QWidget *, const QString &title, const QString &) { boxes << title; };
        playback->setDialogs(dialogs);
        QSignalSpy replayed(playback, &UwbPlaybackController::sampleReady);
        QString error;
        QVERIFY2(playback->loadSession(folder, &error), qPrintable(error));
        QCOMPARE(playback->sessionFiles().size(), terminals.size());
        QCOMPARE(qint64(playback->timeline().frameCount()), rows);
        QCOMPARE(playback->skippedRows(), 0);
        QVERIFY(playback->playbackMode());
        QVERIFY(!record->isEnabled());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char(','))));
        QWidget *bar = w.window->findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        QVERIFY(bar);
        bar->findChild<QComboBox *>(QStringLiteral("comboBoxPlaybackSpeed"))->setCurrentIndex(4);
        bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackPlay"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!playback->isPlaying(), kWaitMs);
        QSet<quint16> macs;
        for (const QList<QVariant> &f : std::as_const(replayed))
            macs.insert(f.at(0).value<uwb::RangingSample>().myMac);
        QCOMPARE(qint64(replayed.size()), rows);
        QCOMPARE(macs.size(), terminals.size());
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
