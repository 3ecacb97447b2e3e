// The configuration page's files, calibration and random IV, with the dialogs answered by the
// test: what reaches the disk, what a file changes in the form, and what a bad file leaves alone.

#include "config/uwbconfigpagecontroller.h"
#include "link/configkeys.h"
#include "configpagefixture.h"
#include "configsamples.h"
#include "../support/fulldiskcase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStatusBar>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using configtest::ConfigPage;
namespace k = uwb::key;

namespace {

// Presses the page's file, calibration and random IV buttons and then checks the status text, the
// widgets, the collected map, the files on disk and the log. Dialogs stands in for the file dialog
// and returns the path a test has set, while init gives each test an empty directory for its
// files. Every test first fills the page from representableConfig(0), an anchor's configuration;
// this constant is the STS key it carries, and the expected table cells come from it too.
// Calibration tests feed raw samples straight to the controller.
const QString kKey = QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65");

// Answers the page's file dialogs and records what each was asked, newest last. The provider keeps
// a pointer to this object, so it must stay alive and in place while buttons are pressed.
struct Dialogs
{
    // Path returned to the page. Left empty, it acts as a cancelled dialog.
    QString answer;
    QStringList titles;
    QStringList defaultNames;
    QStringList filters;
    QList<UwbConfigPageController::FileDialog> kinds;

    void attach(UwbConfigPageController *c)
    {
        c->setFileDialogProvider([this](UwbConfigPageController::FileDialog kind, const QString &title,
                                        const QString &defaultName, const QString &filter) {
            kinds << kind;
            titles << title;
            defaultNames << defaultName;
            filters << filter;
            // Read at the time of the call, so a test can change the answer between two clicks
            // without attaching again.
            return answer;
        });
    }
};

// A file that cannot be opened gives the same empty bytes as an empty file, so a test that checks
// for missing content must first check that there is any.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, so one path can serve several imports in a test. The file is closed
// on return, before the page opens it. A failed check here ends this helper but not the test that
// called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The cell must have an item: item() gives null for an empty or unknown cell, and that pointer is
// used at once.
QString cell(const ConfigPage &p, const char *table, int row, int column)
{
    return p.child<QTableWidget>(QLatin1String(table))->item(row, column)->text();
}

} // namespace

class TestConfigPageFiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row. Replacing the pointer
    // deletes the previous directory with its files.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void exportThenImportRestoresEveryFieldButTheKey()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        const QVariantMap before = p.controller->collectConfigMap();
        d.answer = m_tmp->filePath(QStringLiteral("a.json"));
        p.save->click();
        QCOMPARE(d.kinds.last(), UwbConfigPageController::FileDialog::Save);
        QCOMPARE(d.titles.last(), QStringLiteral("导出配置"));
        QCOMPARE(d.filters.last(), QStringLiteral("JSON Files (*.json);;All Files (*)"));
        QVERIFY(QRegularExpression(QStringLiteral("^uwb_config_\\d{8}_70B3D5F1C2A40017\\.json$")).match(d.defaultNames.last()).hasMatch());
        QCOMPARE(p.status(), QStringLiteral("已导出配置文件: a.json"));
        const QByteArray bytes = readAll(d.answer);
        // Needed before the two checks below, which would pass on an empty result.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(kKey.toLatin1()));
        QVERIFY(!bytes.contains("nStsKeyHex"));
        QCOMPARE(QJsonDocument::fromJson(bytes).object().size(), 46);

        p.controller->resetFormToDefaults();
        auto *key = p.child<QLineEdit>(QStringLiteral("lineEditStsKey"));
        // A key that differs from the exported one, so the check after the import can tell a kept
        // key from a restored one.
        key->setText(QStringLiteral("00000000000000000000000000000001"));
        QVERIFY(!p.controller->readApplyFlow().configReady());
        p.button("pushButtonImportUwbConfig")->click();
        QCOMPARE(d.kinds.last(), UwbConfigPageController::FileDialog::Open);
        QCOMPARE(d.titles.last(), QStringLiteral("导入配置"));
        QCOMPARE(p.status(), QStringLiteral("已导入配置文件: a.json"));
        QVERIFY(p.controller->readApplyFlow().configReady());
        QVariantMap after = p.controller->collectConfigMap();
        QCOMPARE(after.value(k::nStsKeyHex).toString(), QStringLiteral("00000000000000000000000000000001"));
        // Puts the first key back in the copy, so that one comparison covers all the other values.
        after.insert(k::nStsKeyHex, kKey);
        QCOMPARE(QJsonDocument::fromVariant(after).toJson(), QJsonDocument::fromVariant(before).toJson());
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("RESP(ANCHOR)（基站）"));
        // The entries figure counts the keys of the file, 46 for a full export and 1 for the file
        // in importOfOneKey.
        QVERIFY(readAll(p.controller->logFilePath()).contains("] import_config loaded: file=a.json entries=46 ready=1\r\n"));
    }

    void exportNameCarriesTheEui()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        p.save->click(); // cancelled: nothing written, nothing said
        QVERIFY(d.defaultNames.last().endsWith(QStringLiteral("_70B3D5F1C2A40017.json")));
        QCOMPARE(p.status(), QString());
        QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files).size(), 0);
    }

    void importOfOneKey()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        d.answer = m_tmp->filePath(QStringLiteral("one.json"));
        // A file need not be complete: the role alone is accepted and makes the page ready.
        writeFile(d.answer, "{\"deviceType\": 1}");
        p.button("pushButtonImportUwbConfig")->click();
        QCOMPARE(p.child<QComboBox>(QStringLiteral("comboBoxDeviceType"))->currentData().toInt(), 1);
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxFilterCoeffX1000"))->value(), 0);
        QCOMPARE(cell(p, "tableWidgetAoaLut", 0, 0), QStringLiteral("-60")); // rows keep their cells
        QVERIFY(p.controller->readApplyFlow().configReady());
        // The file's role of 1 reaches the widgets' enabled state too, not just the combo box.
        QVERIFY(p.child<QSpinBox>(QStringLiteral("spinBoxInitMacAddr"))->isEnabled());
        QVERIFY(readAll(p.controller->logFilePath()).contains("file=one.json entries=1 ready=1"));
    }

    // Each export on a full disk: what does not fit leaves the old file exactly as it was and the
    // status names the system's reason; what fits is written whole.
    void exportsOnAFullDiskKeepTheOldFile_data()
    {
        testsupport::addFullDiskColumns();
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("failure");
        const QList<QPair<const char *, const char *>> writers{{"pushButtonSaveUwbConfig", "保存配置文件失败: "},
                                                               {"pushButtonExportAoaLut", "保存文件失败: "},
                                                               {"pushButtonExportEleLut", "保存文件失败: "}};
        for (const auto &writer : writers) {
            for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows())
                testsupport::addFullDiskRow(row, QByteArray(writer.first) + ", " + row.name)
                    << QString::fromLatin1(writer.first) << QString::fromUtf8(writer.second);
        }
    }
    void exportsOnAFullDiskKeepTheOldFile()
    {
        FULL_DISK_CASE(disk);
        QFETCH(QString, button);
        QFETCH(QString, failure);
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        QPushButton *exportButton = p.button(button.toLatin1().constData());
        // The same export with room: its size says whether it fits.
        d.answer = m_tmp->filePath(QStringLiteral("reference"));
        exportButton->click();
        const qint64 size = readAll(d.answer).size();
        QVERIFY(size > 0);
        const QString path = disk.filePath(QStringLiteral("export"));
        const QByteArray old = "old and valid\n";
        writeFile(path, old);
        d.answer = path;
        const QString status = QString::fromUtf8(disk.run([&] {
            exportButton->click();
            return p.status().toUtf8();
        }));
        if (size > room) {
            QCOMPARE(status, failure + disk.expectedReason());
            QCOMPARE(readAll(path), old);
        } else {
            QVERIFY2(!status.contains(QStringLiteral("失败")), qPrintable(status));
            QCOMPARE(readAll(path).size(), size);
        }
    }

    void anOverlongTableIsCutToItsSizeAndSaysSo()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        QJsonArray lut;
        for (int i = 0; i < 5000; ++i)
            lut.append(QJsonObject{{QStringLiteral("angle"), i % 90}, {QStringLiteral("deltaPhase"), i % 180}});
        QJsonObject o{{QStringLiteral("txPower"), 7}, {QStringLiteral("aoaLut"), lut}};
        d.answer = m_tmp->filePath(QStringLiteral("long.json"));
        writeFile(d.answer, QJsonDocument(o).toJson());
        p.button("pushButtonImportUwbConfig")->click();
        QCOMPARE(p.status(), QStringLiteral("已导入配置文件: long.json; aoaLut: 5000 entries, the first 21 used, the rest "
                                            "ignored"));
        auto *table = p.child<QTableWidget>(QStringLiteral("tableWidgetAoaLut"));
        QCOMPARE(table->rowCount(), 21);
        QCOMPARE(cell(p, "tableWidgetAoaLut", 20, 0), QStringLiteral("20"));
        QCOMPARE(p.controller->collectConfigMap().value(k::aoaLut).toList().size(), 21);
        QVERIFY(readAll(p.controller->logFilePath()).contains("import_config note: aoaLut: 5000 entries"));
    }

    // The page's own log on a full disk: the user is told once, and the log keeps whole lines.
    void aPageLogThatCannotBeWrittenIsSaidOnce()
    {
        testsupport::FullDiskCase disk(QStringLiteral("tmpfs"), 0);
        if (!disk.skipReason().isEmpty())
            QSKIP(qPrintable(disk.skipReason()));
        ConfigPage p;
        const QString log = disk.filePath(QStringLiteral("NAVRIX_uwb_config.log"));
        p.controller->setLogFilePath(log);
        QSignalSpy messages(p.window->statusBar(), &QStatusBar::messageChanged);
        QVERIFY(disk.run([] { return QByteArray("filled"); }) == "filled");
        // Two refused applies: each logs a line, and the log failure is said once.
        p.button("pushButtonApplyRangingParam")->click();
        p.button("pushButtonApplyRangingParam")->click();
        QStringList shown;
        for (const QList<QVariant> &m : messages)
            shown << m.at(0).toString();
        QCOMPARE(shown.filter(QStringLiteral("配置日志写入失败：No space left on device")).size(), 1);
        QCOMPARE(readAll(log), QByteArray());
    }

    void badConfigurationFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("array") << QByteArray("[]") << "配置文件格式无效: expected an object, found an array";
        QTest::newRow("empty object") << QByteArray("{}") << "配置文件内容为空";
        QTest::newRow("garbage") << QByteArray("\x01\x02 not json") << "配置文件格式无效: illegal value";
        QByteArray huge = "{\"deviceType\": 1, \"pad\": \"";
        huge += QByteArray(1024 * 1024, 'x');
        huge += "\"}";
        QTest::newRow("larger than 1 MiB") << huge
                                           << "打开配置文件失败: file is larger than 1 MiB, not a configuration file";
    }
    void badConfigurationFilesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        const QVariantMap before = p.controller->collectConfigMap();
        d.answer = m_tmp->filePath(QStringLiteral("bad.json"));
        writeFile(d.answer, bytes);
        p.button("pushButtonImportUwbConfig")->click();
        QCOMPARE(p.status(), status);
        QCOMPARE(p.controller->collectConfigMap(), before);
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QVERIFY(!QFile::exists(p.controller->logFilePath()));
        QCOMPARE(p.boxes.size(), 0);
    }

    void unreadableAndUnwritableFiles()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0)); // the table buttons are RESP's
        // The directory does not exist, and QFile does not create one, so opening fails for
        // reading and for writing alike.
        d.answer = m_tmp->filePath(QStringLiteral("missing/x.json"));
        p.button("pushButtonImportUwbConfig")->click();
        QVERIFY(p.status().startsWith(QStringLiteral("打开配置文件失败: ")));
        p.save->click();
        QVERIFY(p.status().startsWith(QStringLiteral("保存配置文件失败: ")));
        p.button("pushButtonExportAoaLut")->click();
        QVERIFY2(p.status().startsWith(QStringLiteral("保存文件失败: ")), qPrintable(p.status()));
        p.button("pushButtonImportEleLut")->click();
        QVERIFY(p.status().startsWith(QStringLiteral("打开文件失败: ")));
        QVERIFY(!QFile::exists(d.answer));
    }

    void lutExportWritesTheValidRows()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        // The entry count decides how many rows are exported: three of the table's 21. A count of
        // 0, further down, leaves the header line alone.
        p.child<QSpinBox>(QStringLiteral("spinBoxAoaLutEntryCnt"))->setValue(3);
        // The cell keeps the text as typed, but the file gets the number in decimal: 0x10 becomes
        // 16 in the second row.
        p.child<QTableWidget>(QStringLiteral("tableWidgetAoaLut"))->item(1, 1)->setText(QStringLiteral("0x10"));
        d.answer = m_tmp->filePath(QStringLiteral("aoa.csv"));
        p.button("pushButtonExportAoaLut")->click();
        QCOMPARE(d.titles.last(), QStringLiteral("导出 AOA LUT"));
        QCOMPARE(d.filters.last(), QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;All Files (*)"));
        QVERIFY(QRegularExpression(QStringLiteral("^aoa_lut_\\d{8}_70B3D5F1C2A40017\\.csv$")).match(d.defaultNames.last()).hasMatch());
        QCOMPARE(readAll(d.answer), QByteArray("angle,deltaPhase\n-60,-15000\n-54,16\n-48,-12200\n"));
        // The status of a table export gives the whole path, while that of a configuration export
        // gives just the file name.
        QCOMPARE(p.status(), QStringLiteral("已导出 AOA LUT: %1").arg(d.answer));

        d.answer = m_tmp->filePath(QStringLiteral("ele.csv"));
        p.child<QSpinBox>(QStringLiteral("spinBoxEleLutEntryCnt"))->setValue(0);
        p.button("pushButtonExportEleLut")->click();
        QCOMPARE(d.titles.last(), QStringLiteral("导出俯仰角 LUT"));
        QCOMPARE(readAll(d.answer), QByteArray("angleX100,deltaPhase\n"));
        QCOMPARE(p.status(), QStringLiteral("已导出俯仰角 LUT: %1").arg(d.answer));
    }

    void lutImportRewritesEveryRow()
    {
        ConfigPage p;
        Dialogs d;
        d.attach(p.controller);
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        d.answer = m_tmp->filePath(QStringLiteral("in.csv"));
        // Covers the accepted forms in one file: a header line, a comma, a semicolon or a space
        // between the numbers, and a comment line. Three rows remain.
        writeFile(d.answer, "angle,deltaPhase\n10,200\n20;300\n# comment\n30 400\n");
        p.button("pushButtonImportAoaLut")->click();
        QCOMPARE(d.titles.last(), QStringLiteral("导入 AOA LUT"));
        QCOMPARE(p.status(), QStringLiteral("已导入 AOA LUT: 3 行"));
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxAoaLutEntryCnt"))->value(), 3);
        QCOMPARE(cell(p, "tableWidgetAoaLut", 2, 0), QStringLiteral("30"));
        QCOMPARE(cell(p, "tableWidgetAoaLut", 2, 1), QStringLiteral("400"));
        // Rows beyond the imported three are set to 0, so no values of the former table stay
        // behind them.
        for (int r = 3; r < 21; ++r) {
            QCOMPARE(cell(p, "tableWidgetAoaLut", r, 0), QStringLiteral("0"));
            QCOMPARE(cell(p, "tableWidgetAoaLut", r, 1), QStringLiteral("0"));
        }
        // Unlike the import of a configuration file, a table import does not make the page ready.
        QVERIFY(!p.controller->readApplyFlow().configReady());

        // A bad line after accepted rows changes nothing.
        writeFile(d.answer, "1,2\n3,4\n5,6\nx,5\n");
        p.button("pushButtonImportAoaLut")->click();
        QCOMPARE(p.status(), QStringLiteral("导入失败: 第 4 行 angle 不是数字"));
        QCOMPARE(cell(p, "tableWidgetAoaLut", 0, 0), QStringLiteral("10"));
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxAoaLutEntryCnt"))->value(), 3);

        QByteArray many;
        // Makes 22 rows, one more than the table holds. The import is refused as a whole and not
        // cut to 21, so the entry count stays at the 13 that was read.
        for (int i = 0; i < 22; ++i)
            many += QByteArray::number(i) + ",0\n";
        writeFile(d.answer, many);
        p.button("pushButtonImportEleLut")->click();
        QCOMPARE(d.titles.last(), QStringLiteral("导入俯仰角 LUT"));
        QCOMPARE(p.status(), QStringLiteral("导入失败: 最多支持 21 行"));
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxEleLutEntryCnt"))->value(), 13);

        // An empty file is a valid table of no rows, so it clears the table instead of failing.
        writeFile(d.answer, QByteArray());
        p.button("pushButtonImportEleLut")->click();
        QCOMPARE(p.status(), QStringLiteral("已导入俯仰角 LUT: 0 行"));
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxEleLutEntryCnt"))->value(), 0);
        QCOMPARE(cell(p, "tableWidgetEleLut", 0, 0), QStringLiteral("0"));
    }

    // ---- calibration ----

    void calibrationWritesTheTrimmedMean()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        auto *count = p.child<QSpinBox>(QStringLiteral("spinBoxAoaLutEntryCnt"));
        // Starts below the row to be calibrated. When row index 7 is done the count has to grow to
        // 8, or the new value would lie outside the rows in use.
        count->setValue(3);
        QPushButton *row7 = p.button("tableWidgetAoaLutCalibrate7");
        QVERIFY(row7);
        QCOMPARE(row7->minimumWidth(), 88);
        row7->click();
        // Messages count rows from 1 and the code counts from 0, so index 7 is row 8 here.
        QCOMPARE(p.status(), QStringLiteral("开始采集第 8 行 AOA 校准数据，请保持姿态稳定"));
        QCOMPARE(row7->text(), QStringLiteral("取消 0/100"));
        QVERIFY(!p.button("tableWidgetAoaLutCalibrate2")->isEnabled());
        auto *table = p.child<QTableWidget>(QStringLiteral("tableWidgetAoaLut"));
        QCOMPARE(table->item(7, 0)->background().color(), QColor(224, 242, 254));
        QStringList progress;
        for (int i = 0; i < 100; ++i) {
            // Ten low and ten high outliers around eighty samples of 500. The plain mean would be
            // (-10000 + 40000 + 40000) / 100 = 700, so a result of 500 shows that the extremes
            // were dropped.
            const int sample = i < 10 ? -1000 : i < 20 ? 4000 : 500;
            p.controller->onUwbExtAoaRawSample(sample);
            if (i == 0)
                QCOMPARE(row7->text(), QStringLiteral("取消 1/100"));
            if (p.status().contains(QStringLiteral("采集中")) && !progress.contains(p.status()))
                progress << p.status();
            // Elevation samples arrive between the azimuth ones. They must neither count towards
            // the 100 nor change the elevation table, whose first cell is checked at the end.
            p.controller->onUwbExtPitchRawSample(99); // no elevation calibration runs
        }
        QCOMPARE(progress.size(), 10); // samples 1, 10, …, 90; at 100 the result replaces it
        QCOMPARE(progress.first(), QStringLiteral("第 8 行 AOA 校准采集中：1/100"));
        QCOMPARE(p.status(), QStringLiteral("第 8 行 AOA 校准完成，平均 deltaPhase=500（100 点去极值均值）"));
        QCOMPARE(cell(p, "tableWidgetAoaLut", 7, 1), QStringLiteral("500"));
        QCOMPARE(count->value(), 8);
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), -1);
        QCOMPARE(row7->text(), QStringLiteral("采集"));
        QVERIFY(p.button("tableWidgetAoaLutCalibrate2")->isEnabled());
        QCOMPARE(table->item(7, 0)->background().color(), QColor(Qt::white));
        QCOMPARE(cell(p, "tableWidgetEleLut", 0, 1), QStringLiteral("-9000"));
    }

    void calibrationCancelRefusalAndStops()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        QPushButton *ele2 = p.button("tableWidgetEleLutCalibrate2");
        ele2->click();
        p.controller->onUwbExtPitchRawSample(7);
        QCOMPARE(ele2->text(), QStringLiteral("取消 1/100"));
        // A second click on the same button cancels. The one sample taken is dropped and the cell
        // keeps the value that was read.
        ele2->click();
        QCOMPARE(p.status(), QStringLiteral("已取消俯仰角 LUT 校准"));
        QCOMPARE(p.controller->eleCalibrationRowInProgress(), -1);
        QCOMPARE(cell(p, "tableWidgetEleLut", 2, 1), QStringLiteral("-6000"));

        // An azimuth start stops an elevation calibration; an elevation start leaves the azimuth one.
        p.controller->startEleCalibration(4);
        p.controller->startAoaCalibration(1);
        QCOMPARE(p.controller->eleCalibrationRowInProgress(), -1);
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), 1);
        p.controller->startEleCalibration(3);
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), 1);
        QCOMPARE(p.controller->eleCalibrationRowInProgress(), 3);
        p.controller->startAoaCalibration(99); // out of the table
        // The bad row is turned away before anything is stopped, so the calibration of row 1 goes
        // on.
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), 1);

        // A read stops both silently.
        p.read->click();
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), -1);
        QCOMPARE(p.controller->eleCalibrationRowInProgress(), -1);
        // The status is the read's own message, with no word about a cancelled calibration.
        QCOMPARE(p.status(), QStringLiteral("Reading UWB config..."));

        // Role unknown after the reset: refused, nothing collected.
        p.controller->startAoaCalibration(0);
        QCOMPARE(p.status(), QStringLiteral("AOA LUT 校准仅基站可用"));
        QCOMPARE(p.controller->aoaCalibrationRowInProgress(), -1);
        p.controller->onUwbConfigReadData(configtest::representableConfig(1));
        p.controller->startEleCalibration(0);
        QCOMPARE(p.status(), QStringLiteral("俯仰角 LUT 校准仅基站可用"));
        // With no calibration running, a sample is ignored and the table stays as it was read.
        p.controller->onUwbExtPitchRawSample(5);
        QCOMPARE(cell(p, "tableWidgetEleLut", 0, 1), QStringLiteral("-9000"));
    }

    void randomIvButton()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        const QVariantMap before = p.controller->collectConfigMap();
        auto *iv = p.child<QLineEdit>(QStringLiteral("lineEditStsIv"));
        p.button("pushButtonGenerateStsIv")->click();
        const QString first = iv->text();
        p.button("pushButtonGenerateStsIv")->click();
        QVERIFY(first != iv->text());
        // The IV has 32 hexadecimal digits: the first 16, or 8 bytes, are drawn at random and the
        // last 16 are zeros.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{16}0{16}$")).match(iv->text()).hasMatch());
        QCOMPARE(p.status(), QStringLiteral("已生成随机组 IV：请将相同值复制到同组标签和基站，再分别应用 0x08"));
        QVariantMap after = p.controller->collectConfigMap();
        // Puts the old IV into the copy, so the comparison shows that the button changed no other
        // field.
        after.insert(k::nStsIvHex, before.value(k::nStsIvHex));
        QCOMPARE(after, before);
    }

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
};

QTEST_MAIN(TestConfigPageFiles)
#include "tst_configpagefiles.moc"
