// Bad and special files through the configuration page's real import and export paths: each is
// refused at once (or read correctly) with a clear status, and a refusal leaves the table, its
// count and the form exactly as they were. Every operation runs under a time bound, so a
// regression that blocks on a FIFO fails the test instead of hanging the suite.

#include "config/uwbconfigpagecontroller.h"
#include "configpagefixture.h"
#include "configsamples.h"
#include "../support/operationwatchdog.h"
#include "../support/specialfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using configtest::ConfigPage;

namespace {

// Covers the page operation alone. The input is written before the watchdog starts, so the time to
// create a 100 MiB file does not count.
constexpr int kBoundMs = 10000;
// Typed qint64 so that 100 * kMiB matches the type of the "fill" column; a data row must stream
// exactly the column's type.
constexpr qint64 kMiB = 1024 * 1024;

// Selects which button a row clicks; inputs() does the mapping.
enum class Action { ImportAoaLut, ImportConfig, ExportConfig, ExportAoaLut };

// The AoA table and its count as the user sees them.
QStringList aoaTable(const ConfigPage &p)
{
    // One "angle:deltaPhase" string per row, then the count as the last element: rows 10,200 and
    // 20,300 with count 2 give "10:200", "20:300", "2". Each cell of the first two columns must
    // hold an item, or the dereference fails.
    QStringList cells;
    const auto *t = p.child<QTableWidget>(QStringLiteral("tableWidgetAoaLut"));
    for (int r = 0; r < t->rowCount(); ++r)
        cells << t->item(r, 0)->text() + QLatin1Char(':') + t->item(r, 1)->text();
    cells << QString::number(p.child<QSpinBox>(QStringLiteral("spinBoxAoaLutEntryCnt"))->value());
    return cells;
}

// Without the BOM flag the bytes start directly with the text, which leaves a reader nothing but
// the byte pattern to tell the encoding. The QByteArray return type forces the conversion while
// the local encoder still exists, since encode() yields only a lazy proxy.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// `kind`: "file" (the bytes, then `fill` bytes of '1' without a line end), or an entry of
// makeSpecialEntry. Returns the path to choose.
QString makeInput(const QTemporaryDir &dir, const QString &kind, const QByteArray &bytes, qint64 fill)
{
    // The fixed name cannot collide between rows, because init() gives each row its own directory.
    const QString path = dir.filePath(QStringLiteral("input"));
    if (kind != QLatin1String("file"))
        return testsupport::makeSpecialEntry(kind, path);
    // A failed write returns an empty path, which inputs() turns into a skip, not a failure.
    return testsupport::writeFilledFile(path, bytes, fill, '1') ? path : QString();
}

} // namespace

// The macro has to stand at global scope, hence its place after the closed namespace; it serves
// the Action column.
Q_DECLARE_METATYPE(Action)

class TestConfigBadFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well as each plain test. Assigning the new directory deletes
    // the previous one with its contents, so the 100 MiB inputs do not pile up.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    // Each row gives an operation, the entry to point it at and the exact status text expected.
    // The table and configuration operations have different message prefixes, so a row also proves
    // which path handled the file.
    void inputs_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("fill");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("firstRow"); // the AoA table's row 0 and count after; empty: unchanged

        const auto lut = Action::ImportAoaLut;
        const QString table = QStringLiteral("angle,deltaPhase\r\n10,200\r\n20,300\r\n");
        QTest::newRow("table: FIFO") << lut << "fifo" << QByteArray() << qint64(0)
                                     << "打开文件失败: not a regular file: FIFO" << "";
        QTest::newRow("table: /dev/zero") << lut << "zero" << QByteArray() << qint64(0)
                                          << "打开文件失败: not a regular file: character device" << "";
        QTest::newRow("table: folder") << lut << "directory" << QByteArray() << qint64(0)
                                       << "打开文件失败: not a regular file: directory" << "";
        // No line feed occurs here, so a reader that splits on \n alone would see a single line
        // instead of a header and two pairs.
        QTest::newRow("table: CR alone") << lut << "file" << QByteArray("angle,deltaPhase\r10,200\r20,300\r")
                                         << qint64(0) << "已导入 AOA LUT: 2 行" << "10:200 2";
        QTest::newRow("table: UTF-16LE with BOM") << lut << "file" << encoded(QStringConverter::Utf16LE, table, true)
                                                  << qint64(0) << "已导入 AOA LUT: 2 行" << "10:200 2";
        QTest::newRow("table: UTF-16BE with BOM") << lut << "file" << encoded(QStringConverter::Utf16BE, table, true)
                                                  << qint64(0) << "已导入 AOA LUT: 2 行" << "10:200 2";
        // With no mark, the zero bytes give the encoding away: ASCII text in little-endian UTF-16
        // has its zeros at odd offsets, in big-endian at even ones. Both rows expect the same
        // result as with a BOM.
        QTest::newRow("table: UTF-16LE without BOM")
            << lut << "file" << encoded(QStringConverter::Utf16LE, table, false) << qint64(0) << "已导入 AOA LUT: 2 行"
            << "10:200 2";
        QTest::newRow("table: UTF-16BE without BOM")
            << lut << "file" << encoded(QStringConverter::Utf16BE, table, false) << qint64(0) << "已导入 AOA LUT: 2 行"
            << "10:200 2";
        // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has
        // to be tested first or the file is taken for UTF-16.
        QTest::newRow("table: UTF-32LE with BOM") << lut << "file" << encoded(QStringConverter::Utf32LE, table, true)
                                                  << qint64(0) << "已导入 AOA LUT: 2 行" << "10:200 2";
        // A pair sits on the very first line, so a mark left in place would become part of the
        // first number. The literal is split because \xBF followed directly by 7 would be read as
        // one longer hex escape.
        QTest::newRow("table: UTF-8 BOM before a pair") << lut << "file" << QByteArray("\xEF\xBB\xBF" "7,8\n")
                                                        << qint64(0) << "已导入 AOA LUT: 1 行" << "7:8 1";
        QTest::newRow("table: first value outside 32 bits") << lut << "file" << QByteArray("4294967296,5\n")
                                                            << qint64(0) << "导入失败: 第 1 行 angle 超出 32 位范围" << "";
        QTest::newRow("table: hexadecimal outside 32 bits") << lut << "file" << QByteArray("angle,deltaPhase\n0x1FFFFFFFF,1\n")
                                                            << qint64(0) << "导入失败: 第 2 行 angle 超出 32 位范围" << "";
        // One below the smallest 32-bit int, and in the second column, so the message must name
        // deltaPhase.
        QTest::newRow("table: deltaPhase outside 32 bits") << lut << "file" << QByteArray("1,-2147483649\n") << qint64(0)
                                                           << "导入失败: 第 1 行 deltaPhase 超出 32 位范围" << "";
        // The '1' bytes have no line end, so a reader that fetched whole lines would have to hold
        // all 100 MiB before it could object.
        QTest::newRow("table: one 100 MiB line") << lut << "file" << QByteArray() << 100 * kMiB
                                                 << "导入失败: 第 1 行超过 4 KiB" << "";
        QTest::newRow("table: a 5 KiB line after the header") << lut << "file" << QByteArray("angle,deltaPhase\n")
                                                              << qint64(5 * 1024) << "导入失败: 第 2 行超过 4 KiB" << "";
        QTest::newRow("table: text without a pair") << lut << "file" << QByteArray("hello world\nno numbers here\n")
                                                    << qint64(0) << "导入失败: 文件中没有数据行" << "";
        // FF FE appears in the middle, not at the start, so it is no byte order mark here.
        QTest::newRow("table: binary bytes") << lut << "file" << QByteArray("\x01\x02\x03\xFF\xFE\x7F", 6) << qint64(0)
                                             << "导入失败: 文件中没有数据行" << "";
        // A header with no rows is a valid table and sets the count to 0, unlike the two rows
        // above, which have neither a header nor a pair and are refused.
        QTest::newRow("table: the export of an empty table") << lut << "file" << QByteArray("angle,deltaPhase\n")
                                                             << qint64(0) << "已导入 AOA LUT: 0 行" << "0:0 0";

        QTest::newRow("configuration: FIFO") << Action::ImportConfig << "fifo" << QByteArray() << qint64(0)
                                             << "打开配置文件失败: not a regular file: FIFO" << "";
        QTest::newRow("configuration: /dev/zero") << Action::ImportConfig << "zero" << QByteArray() << qint64(0)
                                                  << "打开配置文件失败: not a regular file: character device" << "";
        QTest::newRow("configuration: folder") << Action::ImportConfig << "directory" << QByteArray() << qint64(0)
                                               << "打开配置文件失败: not a regular file: directory" << "";
        // The content begins like a JSON object, so the refusal has to come from the size and not
        // from the first bytes.
        QTest::newRow("configuration: 100 MiB") << Action::ImportConfig << "file" << QByteArray("{\"a\":") << 100 * kMiB
                                                << "打开配置文件失败: file is larger than 1 MiB, not a configuration file"
                                                << "";

        // Export rows leave firstRow empty, so they also check that a failed export changes
        // nothing on the page.
        QTest::newRow("configuration export: FIFO") << Action::ExportConfig << "fifo" << QByteArray() << qint64(0)
                                                    << "保存配置文件失败: not a regular file: FIFO" << "";
        QTest::newRow("configuration export: folder") << Action::ExportConfig << "directory" << QByteArray() << qint64(0)
                                                      << "保存配置文件失败: not a regular file: directory" << "";
        QTest::newRow("table export: FIFO") << Action::ExportAoaLut << "fifo" << QByteArray() << qint64(0)
                                            << "保存文件失败: not a regular file: FIFO" << "";
        // No device here: a regression would rename a plain file over it (as root, over /dev/zero).
        QTest::newRow("table export: folder") << Action::ExportAoaLut << "directory" << QByteArray() << qint64(0)
                                              << "保存文件失败: not a regular file: directory" << "";
    }
    void inputs()
    {
        QFETCH(Action, action);
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, fill);
        QFETCH(QString, status);
        QFETCH(QString, firstRow);
        const QString path = makeInput(*m_tmp, kind, bytes, fill);
        if (path.isEmpty())
            QSKIP("this system cannot make the entry");

        ConfigPage p;
        p.controller->setFileDialogProvider(
            [path](UwbConfigPageController::FileDialog, const QString &, const QString &, const QString &) { return path; });
        p.controller->onUwbConfigReadData(configtest::representableConfig(0)); // RESP: the table buttons work
        // Taken after the sample is loaded, so a refused import that cleared or partly overwrote
        // the page would differ from these snapshots.
        const QStringList tableBefore = aoaTable(p);
        const QVariantMap formBefore = p.controller->collectConfigMap();
        const bool readyBefore = p.controller->readApplyFlow().configReady();
        // Null stands for ExportConfig, whose button is the form's own save button, held by the
        // fixture and not looked up by name.
        const char *button = action == Action::ImportAoaLut   ? "pushButtonImportAoaLut"
                             : action == Action::ImportConfig ? "pushButtonImportUwbConfig"
                             : action == Action::ExportAoaLut ? "pushButtonExportAoaLut"
                                                              : nullptr;
        {
            // The click runs the whole operation, file dialog callback included, and the inner
            // scope ends the watchdog before the page is examined.
            testsupport::OperationWatchdog watchdog(kBoundMs, {path});
            if (button)
                p.button(button)->click();
            else
                p.save->click();
            QVERIFY2(watchdog.finish(), "the operation blocked");
        }
        QCOMPARE(p.status(), status);
        if (firstRow.isEmpty()) {
            QCOMPARE(aoaTable(p), tableBefore);
            QCOMPARE(p.controller->collectConfigMap(), formBefore);
            QCOMPARE(p.controller->readApplyFlow().configReady(), readyBefore);
        } else {
            const QStringList after = aoaTable(p);
            // First row and count are joined to match the column's form, for example "10:200" and
            // "2" to "10:200 2". Rows in between are not compared.
            QCOMPARE(after.first() + QLatin1Char(' ') + after.last(), firstRow);
        }
        // These outcomes are reported in the status bar alone; a box would mean an extra report.
        QCOMPARE(p.boxes.size(), 0);
        // An export refused its target: what was there is still there.
        if (kind == QLatin1String("fifo")) {
            // lstat() looks at the entry itself without following a link, so a FIFO replaced by a
            // regular file or a link fails the S_ISFIFO check.
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
    }

    // The page's own log sits in the shared temporary folder: a FIFO put at its name costs the
    // log line, not the import.
    void pageLogAtAFifoDoesNotBlock()
    {
        ConfigPage p;
        const QString log = m_tmp->filePath(QStringLiteral("NAVRIX_uwb_config.log"));
        // Opening a FIFO for writing normally waits until a reader opens it, and none ever does
        // here.
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
        // Replaces the log path the fixture set in its constructor; it must happen before the
        // click that logs.
        p.controller->setLogFilePath(log);
        const QString path = m_tmp->filePath(QStringLiteral("ok.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"deviceType\": 1}");
        f.close();
        p.controller->setFileDialogProvider(
            [path](UwbConfigPageController::FileDialog, const QString &, const QString &, const QString &) { return path; });
        {
            // Given the log path this time, since the FIFO is the log and the imported file is an
            // ordinary one.
            testsupport::OperationWatchdog watchdog(kBoundMs, {log});
            p.button("pushButtonImportUwbConfig")->click();
            QVERIFY2(watchdog.finish(), "the log line blocked");
        }
        // The status shows the file name without its directory.
        QCOMPARE(p.status(), QStringLiteral("已导入配置文件: ok.json"));
        // No read took place on this page, so the ready state comes from the import alone, even
        // one with a single key.
        QVERIFY(p.controller->readApplyFlow().configReady());
    }

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
};

// Creates the application object that widgets need; the core test, which has none, uses the
// guiless form.
QTEST_MAIN(TestConfigBadFiles)
#include "tst_configbadfiles.moc"
