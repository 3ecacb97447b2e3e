// The curve page with several modules: an anchor's module and its tag's module report the same
// exchanges; each end is a series of its own, named after its module in the tag list, the title,
// the legend and the figures, while one module alone names none.
#include "curves/curveplotwidget.h"
#include "curves/rangingstatspanel.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "../support/rangingsamples.h"
#include "livecurvepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

namespace {
constexpr quint16 kAnchor = 0x0a01;
constexpr quint16 kTag = 0x0b01;
constexpr quint16 kOtherTag = 0x0b02;
constexpr quint16 kAnchorModule = 3;
constexpr quint16 kTagModule = 5;
constexpr qint64 kT0 = 1700000000000;

struct Page : LiveCurvePage {
    Page()
    {
        controller.setModuleNamer([](quint16 module) {
            return module == kAnchorModule ? QStringLiteral("/dev/ttyUSB0") : QString();
        });
    }
    // The anchor at 3.00 m, the tag at 3.10 m, of one exchange each, in the order given.
    void feedBothEnds(int each, bool anchorFirst)
    {
        for (int i = 0; i < each; ++i) {
            const qint64 t = kT0 + 50 * i;
            for (int end = 0; end < 2; ++end) {
                if ((end == 0) == anchorFirst)
                    controller.addSample(testsamples::sample(0, kAnchor, kTag, 300), t, kAnchorModule);
                else
                    controller.addSample(testsamples::sample(1, kTag, kAnchor, 310), t + 2, kTagModule);
            }
        }
    }
};

bool allEqual(const QVector<double> &values, double v)
{
    return !values.isEmpty() && std::all_of(values.cbegin(), values.cend(), [v](double x) { return x == v; });
}
} // namespace

class TestCurveModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QSettings().remove(QStringLiteral("curves/linePerTag")); }

    void eachEndIsASeriesOfItsModule_data()
    {
        QTest::addColumn<bool>("anchorFirst");
        QTest::addColumn<double>("allValue"); // what "全部" shows: the first module's end
        QTest::addColumn<QString>("allModule");
        QTest::newRow("anchor's module first") << true << 3.0 << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("tag's module first") << false << 3.1 << QStringLiteral("模块 5");
    }
    void eachEndIsASeriesOfItsModule()
    {
        QFETCH(bool, anchorFirst);
        QFETCH(double, allValue);
        QFETCH(QString, allModule);
        Page p;
        p.feedBothEnds(10, anchorFirst);
        QCOMPARE(p.controller.currentAnchor(), kAnchor);
        // Both ends of the one tag, side by side, each named by its module (the unnamed one by id).
        QCOMPARE(p.tagTexts(), (QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01 (/dev/ttyUSB0)"),
                                            QStringLiteral("0x0b01 (模块 5)")}));
        QTRY_COMPARE(p.controller.plot()->pointCount(), 10);
        QVERIFY(allEqual(p.controller.plot()->values(), allValue));
        QCOMPARE(p.controller.plot()->title(), QStringLiteral("距离 曲线 (基站 0x0a01, 模块 %1)").arg(allModule));

        const double ends[] = {3.0, 3.1};
        const QString modules[] = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("模块 5")};
        for (int i = 0; i < 2; ++i) {
            p.tags()->setCurrentIndex(i + 1);
            QCOMPARE(p.controller.currentTag(), int(kTag));
            QCOMPARE(p.controller.plot()->pointCount(), 10 + i); // the previous turn added one to each
            QVERIFY(allEqual(p.controller.plot()->values().mid(0, 10), ends[i]));
            QCOMPARE(p.controller.plot()->title(),
                     QStringLiteral("距离 曲线 (基站 0x0a01, 标签 0x0b01, 模块 %1)").arg(modules[i]));
            // Only the chosen end's samples reach the plot.
            p.controller.addSample(testsamples::sample(0, kAnchor, kTag, 400), kT0 + 1000, kAnchorModule);
            p.controller.addSample(testsamples::sample(1, kTag, kAnchor, 410), kT0 + 1002, kTagModule);
            QTRY_COMPARE(p.controller.plot()->pointCount(), 11 + i);
            QCOMPARE(p.controller.plot()->values().last(), ends[i] + 1.0);
            QCOMPARE(p.controller.statsPanel()->text(0, RangingStatsPanel::Tag), p.tags()->itemText(i + 1));
        }
        QCOMPARE(p.controller.history().series({kAnchorModule, kAnchor, uwb::CurveKey::kWholeAnchor})->size(), 12);
        QCOMPARE(p.controller.history().series({kTagModule, kAnchor, uwb::CurveKey::kWholeAnchor})->size(), 12);
    }

    void legendAndFiguresNameTheModules()
    {
        Page p;
        p.page->findChild<QCheckBox *>(QStringLiteral("checkBoxCurveLinePerTag"))->setChecked(true);
        p.feedBothEnds(10, true);
        p.controller.addSample(testsamples::sample(0, kAnchor, kOtherTag, 500), kT0 + 600, kAnchorModule);
        const QStringList entries{QStringLiteral("0x0b01 (/dev/ttyUSB0)"), QStringLiteral("0x0b01 (模块 5)"),
                                  QStringLiteral("0x0b02 (/dev/ttyUSB0)")};
        QCOMPARE(p.tagTexts().mid(1), entries);
        QTRY_COMPARE(p.controller.plot()->tagLines().size(), 3);
        QTRY_COMPARE(p.controller.statsPanel()->text(2, RangingStatsPanel::Tag), entries.at(2));
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(p.controller.plot()->tagLines().at(i).name, entries.at(i));
            QCOMPARE(p.controller.statsPanel()->text(i, RangingStatsPanel::Tag), entries.at(i));
        }
        QCOMPARE(p.controller.statsPanel()->text(1, RangingStatsPanel::Mean), QStringLiteral("3.10 m"));
        QCOMPARE(p.controller.statsPanel()->text(0, RangingStatsPanel::Mean), QStringLiteral("3.00 m"));
    }

    void oneModuleAgainAfterClearAll()
    {
        Page p;
        p.feedBothEnds(3, true);
        QCOMPARE(p.tags()->count(), 3);
        p.controller.clearAll();
        for (int i = 0; i < 3; ++i)
            p.controller.addSample(testsamples::sample(0, kAnchor, kTag, 300), kT0 + i, kAnchorModule);
        QCOMPARE(p.tagTexts(), (QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01")}));
        QTRY_COMPARE(p.controller.plot()->pointCount(), 3);
        QCOMPARE(p.controller.plot()->title(), QStringLiteral("距离 曲线 (基站 0x0a01)"));
    }

    void replayedEndsStayApart_data()
    {
        QTest::addColumn<bool>("bothEnds"); // a session folder of both modules, or one recording
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("title");
        QTest::newRow("one recording") << false << QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01")}
                                       << QStringLiteral("距离 曲线 (基站 0x0a01)");
        QTest::newRow("both ends' recordings")
            << true
            << QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01 (RESP 0x0a01)"),
                           QStringLiteral("0x0b01 (INIT 0x0b01)")}
            << QStringLiteral("距离 曲线 (基站 0x0a01, 模块 RESP 0x0a01)");
    }
    void replayedEndsStayApart()
    {
        QFETCH(bool, bothEnds);
        QFETCH(QStringList, listed);
        QFETCH(QString, title);
        Page p;
        for (int i = 0; i < 6; ++i) {
            p.controller.addReplayedSample(testsamples::sample(0, kAnchor, kTag, 300), kT0 + 50 * i);
            if (bothEnds)
                p.controller.addReplayedSample(testsamples::sample(1, kTag, kAnchor, 310), kT0 + 50 * i + 2);
        }
        QCOMPARE(p.tagTexts(), listed);
        QTRY_COMPARE(p.controller.plot()->pointCount(), 6);
        QCOMPARE(p.controller.plot()->title(), title);
        QVERIFY(allEqual(p.controller.plot()->values(), 3.0));
        QCOMPARE(p.controller.series(kAnchor)->size(), 6);
    }

    void secondModuleRenamesTheListed()
    {
        // Named as soon as a second module reports, whatever was listed before it.
        Page p;
        p.controller.addSample(testsamples::sample(0, kAnchor, kTag, 300), kT0, kAnchorModule);
        QCOMPARE(p.tagTexts(), (QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01")}));
        p.tags()->setCurrentIndex(1);
        p.controller.addSample(testsamples::sample(1, kTag, kAnchor, 310), kT0 + 2, kTagModule);
        QCOMPARE(p.tagTexts(), (QStringList{QStringLiteral("全部"), QStringLiteral("0x0b01 (/dev/ttyUSB0)"),
                                            QStringLiteral("0x0b01 (模块 5)")}));
        // The choice stays on the end it was on.
        QCOMPARE(p.tags()->currentIndex(), 1);
        QCOMPARE(p.controller.shownKey(), (uwb::CurveKey{kAnchorModule, kAnchor, kTag}));
        QTRY_COMPARE(p.controller.plot()->title(),
                     QStringLiteral("距离 曲线 (基站 0x0a01, 标签 0x0b01, 模块 /dev/ttyUSB0)"));
    }
};

QTEST_MAIN(TestCurveModules)
#include "tst_curvemodules.moc"
