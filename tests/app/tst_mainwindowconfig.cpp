// The configuration page of the real main window against the module simulator on its
// pseudo-terminal: read through the page's button, change a field and apply its command,
// read again; a refused command and a module that never answers the read; with two modules
// open, the page reads and writes the one the serial page has selected.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "config/uwbconfigpagecontroller.h"
#include "link/moduleclient.h"
#include "serial/serialconfigpagecontroller.h"
#include "../support/simprocess.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using simtest::Simulator;

namespace {

// One message box as the page asked for it, kept for comparison instead of being displayed.
struct Box
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// A main window with its two page controllers and the boxes it raised. The window member must stay
// first: members are initialised in declaration order, and the controllers are looked up inside
// it. The window owns them, so the raw pointers are valid as long as it lives. The presenter holds
// this, so an object must stay where it was built.
struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    UwbConfigPageController *config = window->findChild<UwbConfigPageController *>();
    QList<Box> boxes;

    explicit Window(const QTemporaryDir &logDir)
    {
        serial->setLogApplicationDirectory(logDir.path());
        config->setLogFilePath(logDir.filePath(QStringLiteral("NAVRIX_uwb_config.log")));
        // A real message box would wait for a click and stall the test; the replacement records
        // the request and returns at once.
        config->setMessageBoxPresenter([this](QWidget *, QMessageBox::Icon icon, const QString &title,
                                              const QString &text) { boxes.append({icon, title, text}); });
    }

    // Takes the same way as a user: type the path, press the button. The path of a pseudo-terminal
    // is typed in, so it need not be among the listed ports.
    bool open(const QString &path)
    {
        window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"))->setEditText(path);
        window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"))->click();
        serial->flushReceiveView();
        return serial->isPortOpen();
    }
    // T must be the widget's class and name its object name, since findChild matches on both.
    template <typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    void click(const char *name) const { child<QPushButton>(name)->click(); }
    // Clicks the page's read button and waits for the read's box.
    bool read()
    {
        // Drop earlier boxes, or the wait below would end at once on an old one.
        boxes.clear();
        click("pushButtonReadUwbConfig");
        // False after five seconds without a box, and also when there is more than one box or its
        // text is not the success message.
        return QTest::qWaitFor([this] { return !boxes.isEmpty(); }, 5000) && boxes.size() == 1
            && boxes.first().text == QLatin1String("Read config success");
    }
};

} // namespace

class TestMainWindowConfig : public QObject
{
    Q_OBJECT

private slots:
    // Skipping in initTestCase skips the whole class, so a run without the simulator reports
    // skipped tests, not failures.
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QVERIFY(m_logDir.isValid());
    }

    void readShowsTheModulesConfiguration_data()
    {
        // The role decides which field holds the module's own address, so the field's name is a
        // column too.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("roleText");
        QTest::addColumn<QString>("ownMacField");
        QTest::addColumn<QString>("ownMac");
        QTest::newRow("RESP") << "RESP" << "RESP(ANCHOR)（基站）" << "spinBoxRespMacAddr" << "0x1001";
        QTest::newRow("INIT") << "INIT" << "INIT(TAG)（标签）" << "spinBoxInitMacAddr" << "0x2001";
    }
    void readShowsTheModulesConfiguration()
    {
        QFETCH(QString, role);
        QFETCH(QString, roleText);
        QFETCH(QString, ownMacField);
        QFETCH(QString, ownMac);
        Window w(m_logDir);
        Simulator sim;
        QVERIFY(sim.start({"--role", role, "--rate", "5", "--peers", "2", "--seed", "31"}));
        QVERIFY(w.open(sim.path()));
        QVERIFY(w.read());
        QCOMPARE(w.text("labelSummaryRole"), roleText);
        QCOMPARE(w.text("labelSummaryFirmwareVersion"), QStringLiteral("2.0.1"));
        QCOMPARE(w.text("labelSummaryBuildDate"), QStringLiteral("2025/11/14"));
        // The identifier arrives after the configuration and fills the summary again.
        QTRY_COMPARE_WITH_TIMEOUT(w.text("labelSummaryEui"), QStringLiteral("70B3D5F1C2A40017"), 3000);
        QCOMPARE(w.window->findChild<QSpinBox *>(ownMacField)->text(), ownMac);
        // The device type is compared by item data, not by its text: 1 for INIT and 0 for RESP.
        QCOMPARE(w.child<QComboBox>("comboBoxDeviceType")->currentData().toInt(), role == QLatin1String("INIT") ? 1 : 0);
        QCOMPARE(w.child<QComboBox>("comboBoxUwbChannel")->currentText(), QStringLiteral("9"));
        QCOMPARE(w.child<QComboBox>("comboBoxUwbDataRate")->currentText(), QStringLiteral("7.8 Mbps"));
        QCOMPARE(w.child<QSpinBox>("spinBoxFilterCoeffX1000")->value(), 800);
        QCOMPARE(w.child<QSpinBox>("spinBoxAoaLutEntryCnt")->value(), 21);
        QCOMPARE(w.child<QLineEdit>("lineEditStsIv")->text(), QStringLiteral("0000000000000000A1B2C3D41F2E3D4C"));
        QCOMPARE(w.child<QTableWidget>("tableWidgetAoaLut")->item(0, 0)->text(), QStringLiteral("-60"));
        // The elevation table, like the identifier, may arrive after the success box, hence the
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(w.child<QSpinBox>("spinBoxEleLutEntryCnt")->value(), 13, 3000);
        // Four responders on a tag: the 50 Hz the module holds is above the limit of 40 Hz.
        const int hz = w.child<QComboBox>("comboBoxCommunicationHz")->currentData().toInt();
        // The same stored 50 is shown as 40 on a tag and unchanged on an anchor.
        QCOMPARE(hz, role == QLatin1String("INIT") ? 40 : 50);
        // The responder address can be edited only while the module itself is a responder.
        QCOMPARE(w.child<QSpinBox>("spinBoxRespMacAddr")->isEnabled(), role == QLatin1String("RESP"));
        QCOMPARE(w.window->statusBar()->currentMessage(), QStringLiteral("Read config success, ready to apply"));
    }

    void appliedTxPowerIsReadBack()
    {
        Window w(m_logDir);
        Simulator sim;
        QVERIFY(sim.start({"--rate", "5", "--peers", "2", "--seed", "32"}));
        QVERIFY(w.open(sim.path()));
        QVERIFY(w.read());
        auto *txPower = w.child<QSpinBox>("spinBoxTxPower");
        txPower->setValue(20);
        // read() leaves its success box in the list; without clearing it, the count of 1 would be
        // met before the reply came.
        w.boxes.clear();
        auto *apply = w.child<QPushButton>("pushButtonApplyRangingParam");
        QCOMPARE(apply->text(), QStringLiteral("Apply 0x06（应用 0x06）"));
        apply->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.size(), 1, 3000);
        QCOMPARE(w.boxes.first().icon, QMessageBox::Information);
        QCOMPARE(w.boxes.first().text, QStringLiteral("Send success\nResponseCmd: 0x06\nStatus: 0"));
        // The read fills the form again from the module, so the 20 below is what the module
        // stored, not what was typed.
        QVERIFY(w.read());
        QCOMPARE(txPower->value(), 20);
    }

    void refusedCommandShowsTheModulesStatus()
    {
        Window w(m_logDir);
        Simulator sim;
        // The simulator answers command 0x06 with status 5, the number the box and the status bar
        // must repeat.
        QVERIFY(sim.start({"--rate", "5", "--peers", "2", "--seed", "33", "--refuse", "0x06:5"}));
        QVERIFY(w.open(sim.path()));
        QVERIFY(w.read());
        // The form now holds 21, which the module will refuse; the read at the end has to replace
        // it with the module's own value.
        w.child<QSpinBox>("spinBoxTxPower")->setValue(21);
        w.boxes.clear();
        w.click("pushButtonApplyRangingParam");
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.size(), 1, 3000);
        QCOMPARE(w.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(w.boxes.first().title, QStringLiteral("Set Config"));
        QCOMPARE(w.boxes.first().text, QStringLiteral("Send failed\nSet config failed, status=5"));
        QCOMPARE(w.window->statusBar()->currentMessage(), QStringLiteral("Send config failed: Set config failed, status=5"));
        QVERIFY(w.read());
        QCOMPARE(w.child<QSpinBox>("spinBoxTxPower")->value(), 0); // not applied: the module's -6, shown as 0
    }

    void silentModuleEndsTheReadAfterOneSecond()
    {
        Window w(m_logDir);
        Simulator sim;
        // Command 0x02 gets no answer, so only the page's own timer can end the read.
        QVERIFY(sim.start({"--rate", "5", "--peers", "2", "--seed", "34", "--silent", "0x02"}));
        QVERIFY(w.open(sim.path()));
        QElapsedTimer clock;
        clock.start();
        w.click("pushButtonReadUwbConfig");
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.size(), 1, 4000);
        // The lower bound catches a read given up too early; the wait above sets the upper one at
        // four seconds.
        QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(w.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(w.boxes.first().title, QStringLiteral("Read Config"));
        QCOMPARE(w.boxes.first().text, QStringLiteral("Read config timeout (1s no response)"));
        // A read that timed out must not leave the page ready to apply.
        QVERIFY(!w.config->readApplyFlow().configReady());
    }

    // The module unplugged while its answer is awaited: the page says the port was lost, not
    // that the module was silent.
    void portLostWhileWaitingIsSaidSo_data()
    {
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("read") << "0x02" << "Read Config" << "Read config failed: port lost: device removed";
        QTest::newRow("apply") << "0x06" << "Set Config" << "Send failed\nport lost: device removed";
    }
    void portLostWhileWaitingIsSaidSo()
    {
        QFETCH(QString, silent);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        Window w(m_logDir);
        Simulator sim;
        QVERIFY(sim.start({"--rate", "5", "--peers", "2", "--seed", "35", "--silent", silent}));
        QVERIFY(w.open(sim.path()));
        if (title == QLatin1String("Set Config")) {
            QVERIFY(w.read());
            w.boxes.clear();
            w.click("pushButtonApplyRangingParam");
        } else {
            w.click("pushButtonReadUwbConfig");
        }
        sim.stop(); // the terminal goes away with the module
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.size(), 1, 5000);
        QCOMPARE(w.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(w.boxes.first().title, title);
        QVERIFY2(w.boxes.first().text.startsWith(textStart), qPrintable(w.boxes.first().text));
        QVERIFY(!w.window->statusBar()->currentMessage().contains(QStringLiteral("timeout")));
        // Nothing waits any more that could later turn it into a time-out.
        QVERIFY(!w.serial->selectedModule()->isBusy());
        QVERIFY(!w.serial->selectedModule()->isPacketPending());
        QVERIFY(!w.config->readApplyFlow().readPending());
        QVERIFY(!w.config->readApplyFlow().setPending());
    }

    void readAndApplyGoToTheSelectedModule()
    {
        Window w(m_logDir);
        Simulator first;
        Simulator second;
        QVERIFY(first.start({"--rate", "5", "--peers", "2", "--seed", "36", "--mac", "0x1001"}));
        QVERIFY(second.start({"--rate", "5", "--peers", "2", "--seed", "37", "--mac", "0x1002"}));
        QVERIFY(w.open(first.path()));
        w.child<QComboBox>("comboBoxPortName")->setEditText(second.path());
        w.click("pushButtonOpenPort"); // beside the page's own module
        auto *modules = w.child<QTableWidget>("tableWidgetModules");
        const auto rowOf = [modules](const QString &path) {
            for (int r = 0; r < modules->rowCount(); ++r) {
                if (modules->item(r, 0) && modules->item(r, 0)->text() == path)
                    return r;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(second.path()) >= 0, 5000);
        auto *ownMac = w.child<QSpinBox>("spinBoxRespMacAddr");
        auto *txPower = w.child<QSpinBox>("spinBoxTxPower");

        modules->setCurrentCell(rowOf(second.path()), 0);
        QVERIFY(w.read());
        QCOMPARE(ownMac->text(), QStringLiteral("0x1002"));
        txPower->setValue(20);
        w.boxes.clear();
        w.click("pushButtonApplyRangingParam");
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.size(), 1, 5000);
        QCOMPARE(w.boxes.first().text, QStringLiteral("Send success\nResponseCmd: 0x06\nStatus: 0"));

        modules->setCurrentCell(rowOf(first.path()), 0);
        QVERIFY(w.read());
        QCOMPARE(ownMac->text(), QStringLiteral("0x1001"));
        QVERIFY(txPower->value() != 20); // written to the other module only
        modules->setCurrentCell(rowOf(second.path()), 0);
        QVERIFY(w.read());
        QCOMPARE(txPower->value(), 20);
    }

private:
    // Holds the logs of all tests in the class and is removed together with the test object.
    QTemporaryDir m_logDir;
};

QTEST_MAIN(TestMainWindowConfig)
#include "tst_mainwindowconfig.moc"
