// The configuration page's files on widgets of their own: a loaded configuration reaches the page
// before its log lines and its status (the page fills the form and becomes ready first), the
// files are named after the summary's identifier, and a look-up-table export holds no more rows
// than its table.

#include "config/configfiletransfer.h"
#include "config/configfiles.h"
#include "configsamples.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using uwb::config::Group;

namespace {

struct Files
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    QTableWidget *aoa = new QTableWidget(3, 2, page.get());
    QSpinBox *aoaCount = new QSpinBox(page.get());
    QLabel *eui = new QLabel(QStringLiteral("70b3d5f1c2a40017"), page.get());
    QTemporaryDir dir;
    QString answer; // the dialog's
    QStringList defaultNames;
    std::unique_ptr<ConfigFileTransfer> transfer;

    Files()
    {
        aoaCount->setRange(0, 99);
        transfer = std::make_unique<ConfigFileTransfer>(
            ConfigFileTransfer::Widgets{{aoa, aoaCount}, {}, eui}, nullptr);
        transfer->setFileDialogProvider(
            [this](ConfigFileTransfer::FileDialog, const QString &, const QString &defaultName, const QString &) {
                defaultNames << defaultName;
                return answer;
            });
    }
};

} // namespace

class TestConfigFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void loadedConfigComesFirst()
    {
        Files f;
        f.answer = f.dir.filePath(QStringLiteral("module.json"));
        QFile file(f.answer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(uwb::config::configFileDocument(configtest::representableConfig(0), QDateTime::currentDateTime()));
        file.close();
        QStringList order;
        connect(f.transfer.get(), &ConfigFileTransfer::configLoaded, this, [&order](const QVariantMap &map) {
            order << QStringLiteral("loaded %1").arg(map.value(uwb::key::respMacAddr).toInt());
        });
        connect(f.transfer.get(), &ConfigFileTransfer::logLine, this,
                [&order](const QString &line) { order << line.section(QLatin1Char(':'), 0, 0); });
        connect(f.transfer.get(), &ConfigFileTransfer::statusMessage, this,
                [&order](const QString &text) { order << text; });
        f.transfer->importConfig();
        QCOMPARE(order, QStringList({QStringLiteral("loaded 4097"), QStringLiteral("import_config loaded"),
                                     QStringLiteral("已导入配置文件: module.json")}));
    }

    void refusedFileLoadsNothing()
    {
        Files f;
        f.answer = f.dir.filePath(QStringLiteral("broken.json"));
        QFile file(f.answer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"_schema\": ");
        file.close();
        QSignalSpy loaded(f.transfer.get(), &ConfigFileTransfer::configLoaded);
        QSignalSpy log(f.transfer.get(), &ConfigFileTransfer::logLine);
        QSignalSpy status(f.transfer.get(), &ConfigFileTransfer::statusMessage);
        f.transfer->importConfig();
        QCOMPARE(loaded.size() + log.size(), 0);
        QCOMPARE(status.size(), 1);
    }

    void lutExportKeepsToItsTable()
    {
        Files f;
        for (int r = 0; r < 3; ++r) {
            f.aoa->setItem(r, 0, new QTableWidgetItem(QString::number(10 * r)));
            f.aoa->setItem(r, 1, new QTableWidgetItem(QString::number(-r)));
        }
        f.aoaCount->setValue(30); // more than the table has
        f.answer = f.dir.filePath(QStringLiteral("aoa.csv"));
        f.transfer->exportLut(Group::AoaLut);
        QFile file(f.answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const uwb::config::LutFileRead read = uwb::config::readLutFile(file, uwb::config::LutKind::Aoa, 99);
        QVERIFY(read.ok);
        QCOMPARE(read.pairs.size(), 3);
        QCOMPARE(read.pairs.last().angle, 20);
        QCOMPARE(read.pairs.last().deltaPhase, -2);
        QVERIFY2(f.defaultNames.last().contains(QLatin1String("70B3D5F1C2A40017")), qPrintable(f.defaultNames.last()));

        // The elevation table is missing: its export is an empty list, its import changes nothing.
        f.answer = f.dir.filePath(QStringLiteral("ele.csv"));
        f.transfer->exportLut(Group::EleLut);
        QVERIFY(QFile::exists(f.answer));
        QSignalSpy status(f.transfer.get(), &ConfigFileTransfer::statusMessage);
        f.transfer->importLut(Group::EleLut);
        QCOMPARE(status.size(), 0);
    }
};

QTEST_MAIN(TestConfigFileTransfer)
#include "tst_configfiletransfer.moc"
