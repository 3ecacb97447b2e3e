// The configuration page's export and the widget-free model's export of the same read: the same
// bytes apart from the export time, also where the form clamps, matches or keeps values.

#include "configpagefixture.h"
#include "configsamples.h"

#include "config/configmodel.h"
#include "link/configkeys.h"

#include <QDateTime>
#include <QFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using configtest::ConfigPage;
namespace k = uwb::key;

// Sends the same read map through the page and through a ConfigModel without widgets, and compares
// the two exported documents byte for byte after dropping the export time. The data rows change a
// good configuration so that spin boxes must clamp, combo boxes must match or keep, and lists come
// up short; a rule that differs between the two paths shows up as a different document. The last
// test goes the other way and checks that edits made in the widgets reach the page's own model.
Q_DECLARE_METATYPE(QVariantMap)

namespace {

// The document without its "_exportedAt" line, the only one that depends on the time.
QByteArray withoutExportTime(const QByteArray &document)
{
    QList<QByteArray> lines = document.split('\n');
    // The line is indented in the document, hence the trim before the comparison. Lines are joined
    // again with the same separator, so everything else keeps its exact bytes.
    lines.removeIf([](const QByteArray &line) { return line.trimmed().startsWith("\"_exportedAt\""); });
    return lines.join('\n');
}

// Works on its own copy of the map, so one base configuration can serve several rows. A key that
// is already there is overwritten.
QVariantMap changed(QVariantMap map, std::initializer_list<std::pair<QLatin1String, QVariant>> changes)
{
    for (const auto &c : changes)
        map.insert(c.first, c.second);
    return map;
}

} // namespace

class TestConfigModelExport : public QObject
{
    Q_OBJECT

private slots:
    void pageAndModelExportTheSameDocument_data()
    {
        QTest::addColumn<QVariantMap>("readMap");
        const QVariantMap resp = configtest::representableConfig(0);
        const QVariantMap init = configtest::representableConfig(1);
        QTest::newRow("responder") << resp;
        QTest::newRow("initiator") << init;
        QTest::newRow("clamped by the spin boxes")
            << changed(resp, {{k::maxRespNumber, 20}, {k::nAoaLutEntryCnt, 30}, {k::nEleLutEntryCnt, 99},
                              {k::filterCoeffX1000, 5000}, {k::txPower, 99}, {k::rxAntIdB, 7},
                              {k::initMacAddr, 70000}, {k::nPreambleIndex, 200}, {k::rssiLutLna, 40000},
                              {k::switchAnt0Polarity, 5}, {k::uartProtocolVersion, 9}, {k::n38p4TuneC0, 300},
                              {k::nRfGainOffset, configtest::ints({200, -200, 5, 6})}});
        QTest::newRow("matched or kept by the combo boxes")
            << changed(resp, {{k::rangingTimeInterval, 15u}, {k::dataRate, 25}, {k::nChannel, 7},
                              {k::nPreambleLen, 5}, {k::switchAnt0Io, 5}, {k::nSfdType, 9}, {k::nStsMode, 7},
                              {k::deviceType, 4}});
        QTest::newRow("tag over its frequency limit")
            << changed(init, {{k::maxRespNumber, 5}, {k::rangingTimeInterval, 10u}});
        QTest::newRow("short lists and wide MACs")
            << changed(resp, {{k::targets, QVariantList{QVariantMap{{k::entry::mac, 0x12345}}}},
                              {k::aoaLut, QVariantList{}}, {k::rssiLutMixer, configtest::ints({1, 2})},
                              {k::nRfGainOffset, configtest::ints({1})}});
        // With a single key the rest of the document shows what both sides do with missing values,
        // starting from their defaults.
        QTest::newRow("one key") << QVariantMap{{k::deviceType, 1}};
        QTest::newRow("empty texts") << changed(resp, {{k::nStsIvHex, QString()}, {k::nStsKeyHex, QString()}});
    }

    void pageAndModelExportTheSameDocument()
    {
        QFETCH(QVariantMap, readMap);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.json"));
        ConfigPage p;
        p.controller->setFileDialogProvider(
            [&path](UwbConfigPageController::FileDialog, const QString &, const QString &, const QString &) {
                return path;
            });
        // As a read does it: the form reset, then filled from what arrived.
        p.controller->resetFormToDefaults();
        p.controller->onUwbConfigReadData(readMap);
        // The click runs the whole export before it returns, so the file can be read straight
        // away.
        p.save->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pageDocument = file.readAll();

        // A new model starts at the defaults, which matches the reset the page was given above.
        uwb::config::ConfigModel model;
        model.fill(readMap);
        const QByteArray modelDocument = model.exportDocument(QDateTime::currentDateTime());
        QCOMPARE(withoutExportTime(modelDocument), withoutExportTime(pageDocument));
        // Proves that a line really was removed. Without this, a renamed time key could go
        // unnoticed whenever both exports fall within the same second.
        QVERIFY(withoutExportTime(modelDocument).size() < modelDocument.size());
    }

    void pageEditsReachTheModel()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(configtest::representableConfig(0));
        p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"))->setValue(17);
        // Cells hold text, and a hexadecimal entry is accepted: 0x10 is collected as 16.
        p.child<QTableWidget>(QStringLiteral("tableWidgetAoaLut"))->item(2, 1)->setText(QStringLiteral("0x10"));
        const QVariantMap c = p.form().model().collect();
        QCOMPARE(c.value(k::txPower).toInt(), 17);
        QCOMPARE(c.value(k::aoaLut).toList().at(2).toMap().value(k::entry::deltaPhase).toInt(), 16);
        QCOMPARE(c, p.controller->collectConfigMap());
    }
};

QTEST_MAIN(TestConfigModelExport)
#include "tst_configmodelexport.moc"
