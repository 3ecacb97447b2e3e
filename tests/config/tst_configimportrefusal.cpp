// The configuration page refuses a file whose values do not fit their fields: one message names
// all of them, and the form and the ready state stay as they were.

#include "configpagefixture.h"
#include "configsamples.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using configtest::ConfigPage;

// Clicks the page's import button on a JSON file holding values that do not fit their fields, with
// a file dialog provider that returns the temporary file's path. The page is filled from a read
// first and its collected map saved as JSON text, so the same text after the click proves that not
// even the valid values beside the bad ones got in. The refusal shows in the status text and
// raises no message box.
class TestConfigImportRefusal : public QObject
{
    Q_OBJECT

private slots:
    void refusedFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("status");
        const QString prefix = QStringLiteral("配置文件字段无效，未导入: ");
        // 4294967317 is 2^32 + 21 and would pass as 21 if it were cut to 32 bits. txPower is valid
        // and so is not named. The names come in neither the file's order nor the alphabet's, so
        // the expected text depends on the order in which the import checks fields.
        QTest::newRow("wrapping numbers")
            << QByteArray("{\"txPower\": 1, \"initMacAddr\": 99999999999, \"rxAntDelay\": 4294967317, "
                          "\"retryBackoffMaxMs\": -1, \"filterCoeffX1000\": 1e30}")
            << prefix + QStringLiteral("initMacAddr: outside -2147483648..2147483647; retryBackoffMaxMs: outside "
                                       "0..4294967295; filterCoeffX1000: outside -2147483648..2147483647; "
                                       "rxAntDelay: outside 0..4294967295");
        QTest::newRow("role as text") << QByteArray("{\"deviceType\": \"INIT\", \"txPower\": 3}")
                                      << prefix + QStringLiteral("deviceType: not a number");
        QTest::newRow("fraction in a table") << QByteArray("{\"aoaLut\": [{\"angle\": 1, \"deltaPhase\": 0.5}]}")
                                             << prefix + QStringLiteral("aoaLut[0].deltaPhase: not a whole number");
    }

    void refusedFileChangesNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
        f.close();

        ConfigPage p;
        p.controller->setFileDialogProvider(
            [&path](UwbConfigPageController::FileDialog, const QString &, const QString &, const QString &) {
                return path;
            });
        // A read fills the form without making the page ready, so the ready check below would
        // catch an import that went through.
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        const QByteArray before = QJsonDocument::fromVariant(p.controller->collectConfigMap()).toJson();
        p.button("pushButtonImportUwbConfig")->click();
        QCOMPARE(p.status(), status);
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QCOMPARE(QJsonDocument::fromVariant(p.controller->collectConfigMap()).toJson(), before);
        QVERIFY(p.boxes.isEmpty());
    }
};

QTEST_MAIN(TestConfigImportRefusal)
#include "tst_configimportrefusal.moc"
