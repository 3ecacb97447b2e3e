// The installer's jobs end to end, with two module simulators and two real main windows:
// clone one module's configuration onto another through the page's file, move an azimuth
// table between modules, and calibrate a table row from the simulator's extended frames.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "config/configfiles.h"
#include "config/uwbconfigpagecontroller.h"
#include "link/configkeys.h"
#include "serial/serialconfigpagecontroller.h"
#include "../support/simprocess.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using simtest::Simulator;
namespace k = uwb::key;

namespace {

// One installer's page: a main window, the texts of its boxes and the file its next dialog will
// return. Two can live side by side, one for each module. As the controllers are looked up in the
// window, that member has to be declared first.
struct Page
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    UwbConfigPageController *config = window->findChild<UwbConfigPageController *>();
    QStringList boxes;
    QString nextFile;

    Page(const QTemporaryDir &dir, const QString &name)
    {
        // The name separates the logs of pages that share the temporary directory: page a logs to
        // a.log, page b to b.log.
        serial->setLogApplicationDirectory(dir.filePath(name));
        config->setLogFilePath(dir.filePath(name + QStringLiteral(".log")));
        config->setMessageBoxPresenter(
            [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text) { boxes.append(text); });
        // Every kind of file dialog gets the same answer, so nextFile must be set before the click
        // that opens one.
        config->setFileDialogProvider([this](UwbConfigPageController::FileDialog, const QString &, const QString &,
                                             const QString &) { return nextFile; });
    }

    bool open(const QString &path)
    {
        window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"))->setEditText(path);
        window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"))->click();
        serial->flushReceiveView();
        return serial->isPortOpen();
    }
    template <typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    void click(const char *name) const { child<QPushButton>(name)->click(); }

    // Waits for the one box an action ends with and tells whether it has the text.
    bool endsWith(const QString &text)
    {
        if (!QTest::qWaitFor([this] { return !boxes.isEmpty(); }, 5000))
            return false;
        // A second box is a failure even if the first has the right text; the warning then prints
        // all of them.
        const bool ok = boxes.size() == 1 && boxes.first() == text;
        if (!ok)
            qWarning("boxes: %s", qPrintable(boxes.join(QStringLiteral(" | "))));
        // Cleared on success and failure alike, so the next action is judged by its own box.
        boxes.clear();
        return ok;
    }
    bool read()
    {
        boxes.clear();
        click("pushButtonReadUwbConfig");
        // The identifier and the elevation table follow the configuration.
        return endsWith(QStringLiteral("Read config success"))
            && QTest::qWaitFor([this] { return child<QLabel>("labelSummaryEui")->text() != QLatin1String("-"); }, 3000)
            && QTest::qWaitFor([this] { return child<QSpinBox>("spinBoxEleLutEntryCnt")->value() > 0; }, 3000);
    }
    // Clicks an apply button and expects the module's acknowledgement. The number is padded to two
    // lower-case hex digits: 6 gives 0x06 and 0x0E gives 0x0e, so the page has to print it the
    // same way.
    bool apply(const char *button, int command)
    {
        boxes.clear();
        click(button);
        return endsWith(QStringLiteral("Send success\nResponseCmd: 0x%1\nStatus: 0").arg(command, 2, 16, QLatin1Char('0')));
    }
    void importFile(const QString &path)
    {
        nextFile = path;
        click("pushButtonImportUwbConfig");
    }
    QVariantMap form() const { return config->collectConfigMap(); }
};

// Turns a value into comparable text. A JSON document needs an array or object at its top, so the
// value is wrapped in a list: 20 becomes [20]. Nested lists such as the targets are compared the
// same way, and an integer and a double of equal value give the same text.
QString json(const QVariant &v)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestMainWindowConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QVERIFY(m_dir.isValid());
    }

    // Gives module A its own settings, saves them to a file and applies that file to module B one
    // command at a time. In the end B must report everything A reported, except the STS key.
    void cloneOneModuleOntoAnother()
    {
        Simulator simA, simB;
        // A has three peers and B has one, with different addresses, so the two configurations
        // cannot match by accident.
        QVERIFY(simA.start({"--rate", "5", "--peer-macs", "0x2001,0x2002,0x2003", "--seed", "41"}));
        QVERIFY(simB.start({"--rate", "5", "--mac", "0x1002", "--peer-macs", "0x2101", "--seed", "42"}));
        Page a(m_dir, QStringLiteral("a"));
        Page b(m_dir, QStringLiteral("b"));
        QVERIFY(a.open(simA.path()));
        QVERIFY(b.open(simB.path()));

        // Module A gets a few values of its own, written through its page.
        QVERIFY(a.read());
        a.child<QSpinBox>("spinBoxTxPower")->setValue(20);
        QVERIFY(a.apply("pushButtonApplyRangingParam", 0x06));
        // Reading before each further change fills the form with what the module holds, so the
        // next command starts from confirmed values.
        QVERIFY(a.read());
        a.child<QSpinBox>("spinBoxFilterCoeffX1000")->setValue(500);
        QVERIFY(a.apply("pushButtonApplyFilterCoeff", 0x0A));
        QVERIFY(a.read());
        a.click("pushButtonGenerateStsIv");
        QVERIFY(a.apply("pushButtonApplyStsKeyIv", 0x08));
        QVERIFY(a.read());
        // Taken right after a read, so it records what module A reports and not merely what was
        // entered.
        const QVariantMap moduleA = a.form();
        const QString file = m_dir.filePath(QStringLiteral("moduleA.json"));
        a.nextFile = file;
        a.click("pushButtonSaveUwbConfig");
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // The saved file must not contain the key, which is why the comparison at the end leaves
        // it out.
        QVERIFY(!bytes.contains(moduleA.value(k::nStsKeyHex).toByteArray()));

        QVERIFY(b.read());
        const QVariantMap moduleB = b.form();
        // The modules must differ before the clone; otherwise the final comparison would pass even
        // if nothing had been written.
        QVERIFY(moduleB.value(k::respMacAddr) != moduleA.value(k::respMacAddr));
        QVERIFY(json(moduleB.value(k::targets)) != json(moduleA.value(k::targets)));
        QVERIFY(moduleB.value(k::txPower) != moduleA.value(k::txPower));

        // Each part of the configuration has its own button and command, and all nine are needed
        // to carry over the whole file.
        const struct { const char *button; int command; } commands[] = {
            {"pushButtonApplyMacAddr", 0x04},   {"pushButtonApplyTargetList", 0x05}, {"pushButtonApplyRangingParam", 0x06},
            {"pushButtonApplyAntennaParam", 0x0E}, {"pushButtonApplyAoaLut", 0x07}, {"pushButtonApplyEleLut", 0x0C},
            {"pushButtonApplyStsParam", 0x0D},  {"pushButtonApplyStsKeyIv", 0x08}, {"pushButtonApplyFilterCoeff", 0x0A},
        };
        for (const auto &c : commands) {
            // The order matters: a read fills the form from module B, so it has to come before the
            // import, whose values would otherwise be overwritten.
            QVERIFY(b.read());
            b.importFile(file);
            // Importing must keep the page ready, or the apply that follows could not be sent.
            QVERIFY(b.config->readApplyFlow().configReady());
            QVERIFY2(b.apply(c.button, c.command), c.button);
        }
        QVERIFY(b.read());
        const QVariantMap cloned = b.form();
        // Walks the keys of A's map, so a field added to the form later is compared without a
        // change here.
        for (auto it = moduleA.begin(); it != moduleA.end(); ++it) {
            if (it.key() == k::nStsKeyHex)
                continue;
            QVERIFY2(json(cloned.value(it.key())) == json(it.value()),
                     qPrintable(QStringLiteral("%1: %2 on B, %3 on A")
                                    .arg(it.key(), json(cloned.value(it.key())), json(it.value()))));
        }
        QCOMPARE(cloned.value(k::nStsKeyHex), moduleB.value(k::nStsKeyHex)); // B keeps its own key
    }

    void azimuthTableMovesBetweenModules()
    {
        Simulator simA, simB;
        QVERIFY(simA.start({"--rate", "5", "--peers", "2", "--seed", "43"}));
        QVERIFY(simB.start({"--rate", "5", "--mac", "0x1003", "--peers", "2", "--seed", "44"}));
        Page a(m_dir, QStringLiteral("lutA"));
        Page b(m_dir, QStringLiteral("lutB"));
        QVERIFY(a.open(simA.path()));
        QVERIFY(b.open(simB.path()));
        QVERIFY(a.read());
        auto *tableA = a.child<QTableWidget>("tableWidgetAoaLut");
        // Shortens the table to nine rows, 0 to 8, and then edits one row inside it and the last
        // one, where an error in the count would show.
        a.child<QSpinBox>("spinBoxAoaLutEntryCnt")->setValue(9);
        tableA->item(2, 1)->setText(QStringLiteral("-4321"));
        tableA->item(8, 0)->setText(QStringLiteral("-7"));
        QVERIFY(a.apply("pushButtonApplyAoaLut", 0x07));
        // The export below then writes the table as the module returned it, not as it was typed.
        QVERIFY(a.read());
        const QString csv = m_dir.filePath(QStringLiteral("aoa.csv"));
        a.nextFile = csv;
        a.click("pushButtonExportAoaLut");
        QVERIFY(QFile::exists(csv));

        QStringList expected;
        for (int r = 0; r < 9; ++r)
            expected << tableA->item(r, 0)->text() + QLatin1Char(',') + tableA->item(r, 1)->text();

        QVERIFY(b.read());
        auto *tableB = b.child<QTableWidget>("tableWidgetAoaLut");
        // Makes sure the marker value is not in B's table already.
        QVERIFY(tableB->item(2, 1)->text() != QLatin1String("-4321"));
        b.nextFile = csv;
        b.click("pushButtonImportAoaLut");
        // The row count comes from the file, and it is set by the import alone, before anything is
        // sent.
        QCOMPARE(b.child<QSpinBox>("spinBoxAoaLutEntryCnt")->value(), 9);
        QVERIFY(b.apply("pushButtonApplyAoaLut", 0x07));
        // Replaces the imported rows with those the module returns, so the comparison covers the
        // whole way through module B.
        QVERIFY(b.read());
        QCOMPARE(b.child<QSpinBox>("spinBoxAoaLutEntryCnt")->value(), 9);
        QStringList readBack;
        for (int r = 0; r < 9; ++r)
            readBack << tableB->item(r, 0)->text() + QLatin1Char(',') + tableB->item(r, 1)->text();
        QCOMPARE(readBack, expected);
        // Equal tables alone would not show that A's edit survived, because the expected rows were
        // taken after A was read again.
        QCOMPARE(tableB->item(2, 1)->text(), QStringLiteral("-4321"));
    }

    void calibrationFromExtendedFrames()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "200", "--peers", "1", "--ext-every", "1", "--seed", "45"}));
        Page p(m_dir, QStringLiteral("cal"));
        QVERIFY(p.open(sim.path()));
        QVERIFY(p.read());
        // Set up right before the click with no event processing in between, so entry 0 is the
        // first sample after the calibration began.
        QSignalSpy raw(p.serial, &SerialConfigPageController::uwbExtAoaRawSample);
        p.click("tableWidgetAoaLutCalibrate4");
        QCOMPARE(p.config->aoaCalibrationRowInProgress(), 4);
        // -1 means that no row is being calibrated.
        QTRY_VERIFY_WITH_TIMEOUT(p.config->aoaCalibrationRowInProgress() == -1, 10000);
        // More than 100 may arrive before the wait notices the end; only the first 100 belong to
        // the calibration.
        QVERIFY(raw.size() >= 100);
        QVector<qint32> first100;
        for (int i = 0; i < 100; ++i)
            first100.append(raw.at(i).at(0).toInt());
        // The expected value comes from the program's own trimmedMean, so the test covers which
        // samples are used and where the result lands: row 4, column 1. It does not check the
        // trimming itself.
        const int mean = uwb::config::trimmedMean(first100);
        QCOMPARE(p.child<QTableWidget>("tableWidgetAoaLut")->item(4, 1)->text(), QString::number(mean));
    }

private:
    // Shared by the tests for logs, the saved configuration and the exported table, so their file
    // names must differ.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestMainWindowConfigFiles)
#include "tst_mainwindowconfigfiles.moc"
