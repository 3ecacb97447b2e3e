// The look-up-table calibration on widgets of its own, as its struct of widgets promises them:
// the role box decides who may calibrate (a missing one refuses), each table's buttons and
// samples reach that table alone, and a missing entry count still gets the row's mean.

#include "config/lutcalibrationcontroller.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

using uwb::config::Group;

namespace {

constexpr int kRows = 4;

struct Tables
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    QComboBox *role = new QComboBox(page.get());
    QTableWidget *aoa = new QTableWidget(kRows, 2, page.get());
    QTableWidget *ele = new QTableWidget(kRows, 2, page.get());
    QSpinBox *aoaCount = new QSpinBox(page.get());
    QList<QPushButton *> aoaButtons;
    QList<QPushButton *> eleButtons;

    Tables()
    {
        role->addItem(QStringLiteral("RESP"), 0);
        role->addItem(QStringLiteral("INIT"), 1);
        role->addItem(QStringLiteral("Unknown"), -1);
        for (int r = 0; r < kRows; ++r) {
            aoaButtons.append(new QPushButton(page.get()));
            eleButtons.append(new QPushButton(page.get()));
        }
    }
    // The elevation table without its entry count.
    LutCalibrationController::Widgets widgets(bool withRole = true) const
    {
        return {{aoa, aoaCount, aoaButtons}, {ele, nullptr, eleButtons}, withRole ? role : nullptr};
    }
    static QString cell(const QTableWidget *t, int row)
    {
        const QTableWidgetItem *item = t->item(row, 1);
        return item ? item->text() : QString();
    }
};

} // namespace

class TestLutCalibrationController : public QObject
{
    Q_OBJECT

private slots:
    void onlyAResponderCalibrates_data()
    {
        QTest::addColumn<bool>("withRole");
        QTest::addColumn<int>("roleIndex");
        QTest::newRow("INIT") << true << 1;
        QTest::newRow("unknown") << true << 2;
        QTest::newRow("no role box") << false << 0;
    }
    void onlyAResponderCalibrates()
    {
        QFETCH(bool, withRole);
        QFETCH(int, roleIndex);
        Tables t;
        t.role->setCurrentIndex(roleIndex);
        LutCalibrationController c(t.widgets(withRole), nullptr);
        QSignalSpy status(&c, &LutCalibrationController::statusMessage);
        t.aoaButtons.at(1)->click();
        t.eleButtons.at(2)->click();
        QCOMPARE(c.rowInProgress(Group::AoaLut), -1);
        QCOMPARE(c.rowInProgress(Group::EleLut), -1);
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("AOA LUT 校准仅基站可用"));
        QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("俯仰角 LUT 校准仅基站可用"));
        for (int i = 0; i < 100; ++i) {
            c.onAoaRawSample(5);
            c.onPitchRawSample(5);
        }
        QCOMPARE(Tables::cell(t.aoa, 1), QString());
        QCOMPARE(Tables::cell(t.ele, 2), QString());
    }

    // Pitch samples fill the elevation row (no entry count to raise), azimuth ones never touch it.
    void eachTableTakesItsOwnSamples()
    {
        Tables t;
        LutCalibrationController c(t.widgets(), nullptr);
        QSignalSpy status(&c, &LutCalibrationController::statusMessage);
        t.eleButtons.at(3)->click();
        QCOMPARE(c.rowInProgress(Group::EleLut), 3);
        QCOMPARE(t.eleButtons.at(3)->text(), QStringLiteral("取消 0/100"));
        // A table refreshes its own buttons only: the other table's stay as they were.
        QVERIFY(!t.eleButtons.at(0)->isEnabled());
        QVERIFY(t.aoaButtons.at(0)->isEnabled());
        for (int i = 0; i < 99; ++i) {
            c.onPitchRawSample(-700);
            c.onAoaRawSample(1234);
        }
        QCOMPARE(Tables::cell(t.ele, 3), QString());
        c.onPitchRawSample(-700);
        QCOMPARE(Tables::cell(t.ele, 3), QStringLiteral("-700"));
        QCOMPARE(Tables::cell(t.aoa, 3), QString());
        QCOMPARE(c.rowInProgress(Group::EleLut), -1);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("第 4 行俯仰校准完成，平均 deltaPhase=-700（100 点去极值均值）"));
        QVERIFY(t.eleButtons.at(0)->isEnabled());
        QCOMPARE(t.eleButtons.at(3)->text(), QStringLiteral("采集"));
        QCOMPARE(t.aoaCount->value(), 0);
    }
};

QTEST_MAIN(TestLutCalibrationController)
#include "tst_lutcalibrationcontroller.moc"
