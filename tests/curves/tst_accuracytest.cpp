// The curve page's accuracy test driven as a user would: points recorded at several distances and
// angles, the table and plot, the exports against kavrelo-cli's figures of the session's
// recording, and the statistics and points read out through the accessibility interface.
#include "cli/recordingstats.h"
#include "curves/accuracyplotwidget.h"
#include "curves/accuracysession.h"
#include "curves/accuracytestpanel.h"
#include "curves/rangingstatspanel.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "position/positioncore.h"
#include "../support/rangingsamples.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr quint16 kAnchor = 0x0001;
constexpr quint16 kTag = 0x0b01;
constexpr quint16 kOtherTag = 0x0b02;

struct Page {
    QWidget container;
    UwbCurveDataPageController controller;
    QWidget *page = nullptr;
    QStringList chosenPaths;
    QByteArray recording; // every sample handed to the page, as the recorder writes it
    qint64 t = 1700000000000;

    Page()
    {
        page = controller.buildUi(&container);
        container.resize(1300, 600);
        controller.setRefreshIntervalMs(0);
        controller.setStatsIntervalMs(0);
        controller.setSaveFileNameProvider([this](QWidget *, const QString &, const QString &, const QString &) {
            return chosenPaths.isEmpty() ? QString() : chosenPaths.takeFirst();
        });
        recording = (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8();
        container.show();
    }
    void feed(quint16 tag, qint32 cm, qint32 azimuth, qint64 step = 10)
    {
        uwb::RangingSample s = testsamples::sample(0, kAnchor, tag, cm, azimuth);
        s.rssiX100 = qint16(-4800 - cm / 10);
        t += step;
        controller.addSample(s, t);
        recording += (uwb::recordLine(s, t) + QLatin1Char('\n')).toUtf8();
    }
    AccuracyTestPanel *open()
    {
        page->findChild<QPushButton *>(QStringLiteral("pushButtonAccuracyTest"))->click();
        return controller.accuracyPanel();
    }
    template <typename T>
    T *in(const char *name) const
    {
        return controller.accuracyPanel()->findChild<T *>(QLatin1String(name));
    }
    void setReferences(const QString &distance, const QString &azimuth)
    {
        in<QLineEdit>("lineEditAccuracyDistance")->setText(distance);
        in<QLineEdit>("lineEditAccuracyAzimuth")->setText(azimuth);
    }
};

// The caption a reader says with a cell. Qt hands the header cell over to the caller.
QString columnHeaderOf(QAccessibleInterface *cell)
{
    const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->columnHeaderCells();
    QString name;
    for (QAccessibleInterface *header : headers) {
        name = header->text(QAccessible::Name);
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
    }
    return headers.size() == 1 ? name : QString();
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}
} // namespace

class TestAccuracyTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QAccessible::setActive(false); }
    void pointsAtDistancesAndAngles();
    void aPairMustBeChosen();
    void exportsMatchTheCommandLine();
    void panelFiguresAreReadWithCaptionAndUnit();
    void pointsTableIsAnAccessibleTable();
};

void TestAccuracyTest::pointsAtDistancesAndAngles()
{
    Page p;
    p.feed(kTag, 100, 0);
    AccuracyTestPanel *panel = p.open();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    p.in<QSpinBox>("spinBoxAccuracyAmount")->setValue(4);
    const struct {
        const char *distance;
        const char *azimuth;
        qint32 cm;
        qint32 azimuthX100;
    } points[] = {{"1", "", 100, 0}, {"2", "", 200, 0}, {"5", "30", 500, 3050}, {"10", "-30", 1000, -2900}};
    for (const auto &point : points) {
        p.setReferences(QLatin1String(point.distance), QLatin1String(point.azimuth));
        p.in<QPushButton>("pushButtonRecordPoint")->click();
        QVERIFY(!p.in<QPushButton>("pushButtonRecordPoint")->isEnabled());
        for (int i = 0; i < 4; ++i)
            p.feed(kTag, point.cm + 2 * (i % 2), point.azimuthX100 + 10 * i);
        QVERIFY(p.in<QPushButton>("pushButtonRecordPoint")->isEnabled());
    }
    QCOMPARE(p.controller.accuracySession().collector().pointCount(), 4);
    // Four distance rows and two azimuth rows (the points with an azimuth reference).
    QTableWidget *table = panel->table();
    QCOMPARE(table->rowCount(), 6);
    using C = AccuracyTestPanel;
    QCOMPARE(table->item(0, C::Point)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, C::Reference)->text(), QStringLiteral("1.00 m"));
    QCOMPARE(table->item(0, C::Count)->text(), QStringLiteral("4"));
    QCOMPARE(table->item(0, C::Mean)->text(), QStringLiteral("1.01 m"));
    QCOMPARE(table->item(0, C::Bias)->text(), QStringLiteral("0.01 m"));
    QCOMPARE(table->item(5, C::Item)->text(), QStringLiteral("Resp方位角"));
    QCOMPARE(table->item(5, C::Reference)->text(), QStringLiteral("-30.00°"));
    // -29.00, -28.90, -28.80, -28.70 against -30: bias 1.15.
    QCOMPARE(table->item(5, C::Bias)->text(), QStringLiteral("1.15°"));
    QCOMPARE(table->item(5, C::Rssi)->text(), QStringLiteral("-49.00 dBm"));
    // The plot read out point by point.
    const QString described = QAccessible::queryAccessibleInterface(panel->plot())->text(QAccessible::Description);
    QVERIFY2(described.startsWith(QStringLiteral("距离 参考 1.00 m 偏差 0.01 m σ 0.01 m；")), qPrintable(described));
    QVERIFY2(described.endsWith(QStringLiteral("Resp方位角 参考 -30.00° 偏差 1.15° σ 0.13°")), qPrintable(described));
    // The point's status names what was taken.
    QCOMPARE(panel->status(), QStringLiteral("第 4 点已记录：4 个样本"));
    // Removing the chosen point takes its rows away.
    table->setCurrentCell(0, 0);
    p.in<QPushButton>("pushButtonRemovePoint")->click();
    QCOMPARE(p.controller.accuracySession().collector().pointCount(), 3);
    QCOMPARE(table->rowCount(), 5);
}

void TestAccuracyTest::aPairMustBeChosen()
{
    Page p;
    p.feed(kTag, 100, 0);
    p.feed(kOtherTag, 300, 0);
    p.open();
    p.in<QPushButton>("pushButtonRecordPoint")->click();
    QCOMPARE(p.controller.accuracyPanel()->status(), QStringLiteral("请先选择一个基站和标签"));
    QVERIFY(!p.controller.accuracySession().isTaking());
    // With the tag chosen on the page, the point follows that tag alone; by time here.
    p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"))->setCurrentIndex(2);
    QCOMPARE(p.controller.currentTag(), int(kOtherTag));
    p.in<QComboBox>("comboBoxAccuracyMode")->setCurrentIndex(1);
    p.in<QSpinBox>("spinBoxAccuracyAmount")->setValue(1);
    p.in<QPushButton>("pushButtonRecordPoint")->click();
    QVERIFY(p.controller.accuracySession().isTaking());
    p.feed(kTag, 100, 0);
    p.feed(kOtherTag, 300, 0, 400);
    p.feed(kOtherTag, 302, 0, 400);
    p.feed(kOtherTag, 304, 0, 400);
    QVERIFY(p.controller.accuracySession().isTaking());
    p.feed(kOtherTag, 900, 0, 1000); // past the second: ends the point, not in it
    QVERIFY(!p.controller.accuracySession().isTaking());
    const uwb::AccuracyPoint point = p.controller.accuracySession().collector().point(0);
    QCOMPARE(point.toMs - point.fromMs, qint64(1000));
    QCOMPARE(p.controller.accuracyPanel()->table()->item(0, AccuracyTestPanel::Count)->text(), QStringLiteral("3"));
    // The stream stops before the time is up: "结束此点" ends the point at its newest sample.
    p.in<QPushButton>("pushButtonRecordPoint")->click();
    p.feed(kOtherTag, 310, 0);
    QVERIFY(p.in<QPushButton>("pushButtonFinishPoint")->isEnabled());
    p.in<QPushButton>("pushButtonFinishPoint")->click();
    QVERIFY(!p.controller.accuracySession().isTaking());
    QVERIFY(!p.in<QPushButton>("pushButtonFinishPoint")->isEnabled());
    QCOMPARE(p.controller.accuracyPanel()->table()->rowCount(), 2);
}

void TestAccuracyTest::exportsMatchTheCommandLine()
{
    Page p;
    p.feed(kTag, 100, 0);
    p.feed(kOtherTag, 200, 0);
    p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"))->setCurrentIndex(1);
    QCOMPARE(p.controller.currentTag(), int(kTag));
    p.open();
    p.in<QSpinBox>("spinBoxAccuracyAmount")->setValue(5);
    for (const auto &[distance, cm] : {std::pair{"1", 101}, std::pair{"2", 198}, std::pair{"5", 507}}) {
        p.setReferences(QLatin1String(distance), QStringLiteral("12.5"));
        p.in<QPushButton>("pushButtonRecordPoint")->click();
        for (int i = 0; i < 5; ++i) {
            p.feed(kTag, cm + i, 1200 + 20 * i);
            p.feed(kOtherTag, 2 * cm + i, 0, 0); // another tag in the same millisecond
        }
    }
    p.feed(kTag, 999, 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("table.csv"));
    const QString points = dir.filePath(QStringLiteral("points.csv"));
    const QString plot = dir.filePath(QStringLiteral("plot.png"));
    p.chosenPaths = {table, points, plot};
    p.in<QPushButton>("pushButtonExportAccuracyTable")->click();
    p.in<QPushButton>("pushButtonExportAccuracyPoints")->click();
    p.in<QPushButton>("pushButtonExportAccuracyPlot")->click();
    const QString recording = dir.filePath(QStringLiteral("session.csv"));
    QFile file(recording);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(p.recording);
    file.close();
    // kavrelo-cli stats --points over the session's recording and the exported points.
    QFile pointsFile(points);
    QVERIFY(pointsFile.open(QIODevice::ReadOnly));
    QList<uwb::AccuracyPoint> parsed;
    QString error;
    QVERIFY2(uwb::parseAccuracyPoints(pointsFile.readAll(), {}, &parsed, &error), qPrintable(error));
    QCOMPARE(parsed.size(), 3);
    const uwb::RecordingStats cli = uwb::accuracyFromRecording(recording, parsed);
    QVERIFY2(cli.ok, qPrintable(cli.errorText));
    QFile exported(table);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    QCOMPARE(bytes, uwb::accuracyCsv(cli.points).toUtf8());
    // Both tags of every point are in it, and the figures are the page's own.
    QCOMPARE(bytes.count('\n'), 1 + 3 * 2 * uwb::kStatsItemCount);
    QCOMPARE(QString::fromUtf8(bytes), p.controller.accuracyTableCsv());
    const QImage image(plot);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), p.controller.accuracyPanel()->plot()->size() * p.controller.accuracyPanel()->devicePixelRatio());
}

void TestAccuracyTest::panelFiguresAreReadWithCaptionAndUnit()
{
    Page p;
    QAccessible::setActive(true);
    p.feed(kTag, 200, 1000);
    p.feed(kTag, 262, 1000);
    QTRY_COMPARE(p.controller.statsPanel()->rowCount(), 1);
    QStringList names;
    QStringList descriptions;
    for (QLabel *label : p.controller.statsPanel()->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(p.page) || !label->text().contains(QLatin1Char('.')))
            continue;
        names << accessibleName(label);
        descriptions << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description);
    }
    names.sort();
    QStringList expected{QStringLiteral("均值 2.31 m"), QStringLiteral("最大值 2.62 m"), QStringLiteral("最小值 2.00 m"),
                         QStringLiteral("标准差 0.44 m"), QStringLiteral("P95 2.59 m")};
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(descriptions, QStringList(5, QStringLiteral("标签 0x0b01")));
    // One sample: the spread that does not exist is said as such.
    p.controller.clearAll();
    p.feed(kTag, 200, 1000);
    QTRY_COMPARE(p.controller.statsPanel()->text(0, RangingStatsPanel::StdDev), QStringLiteral("--"));
    bool found = false;
    for (QLabel *label : p.controller.statsPanel()->findChildren<QLabel *>())
        found = found || accessibleName(label) == QStringLiteral("标准差 暂无数据");
    QVERIFY(found);
}

void TestAccuracyTest::pointsTableIsAnAccessibleTable()
{
    Page p;
    QAccessible::setActive(true);
    p.feed(kTag, 100, 0);
    p.open();
    p.in<QSpinBox>("spinBoxAccuracyAmount")->setValue(2);
    p.setReferences(QStringLiteral("2"), QString());
    p.in<QPushButton>("pushButtonRecordPoint")->click();
    p.feed(kTag, 231, 0);
    p.feed(kTag, 231, 0);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p.controller.accuracyPanel()->table());
    QVERIFY(iface);
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnCount(), int(AccuracyTestPanel::ColumnCount));
    QAccessibleInterface *mean = table->cellAt(0, AccuracyTestPanel::Mean);
    QVERIFY(mean);
    QCOMPARE(mean->text(QAccessible::Name), QStringLiteral("2.31 m"));
    QCOMPARE(columnHeaderOf(mean), QStringLiteral("均值"));
    QAccessibleInterface *bias = table->cellAt(0, AccuracyTestPanel::Bias);
    QCOMPARE(bias->text(QAccessible::Name), QStringLiteral("0.31 m"));
    QCOMPARE(columnHeaderOf(bias), QStringLiteral("偏差"));
    QCOMPARE(table->columnDescription(AccuracyTestPanel::Rmse), QStringLiteral("RMSE"));
}

QTEST_MAIN(TestAccuracyTest)
#include "tst_accuracytest.moc"
