// The position page told which modules are open: one module leaves the page as it was; with two,
// each peer is named with the module that sees it and a module closed a moment ago is left out;
// a replay is shown as recorded, with the selector held; one chosen module shows its peers alone.

#include "positionpagefixture.h"

#include "position/positionmap.h"

#include <QComboBox>
#include <QSet>
#include <QtTest>

namespace {

constexpr quint16 kAnchorModule = 1;
constexpr quint16 kTagModule = 2;
constexpr quint16 kClosedModule = 3;

// The tag 0x0b01's own end of the exchange with the anchor 0x00a1.
uwb::RangingSample anchorSeenByTag()
{
    uwb::RangingSample s = tagSample(0x00a1, 260, 1500);
    s.deviceType = 1;
    s.myMac = 0x0b01;
    return s;
}

const QVector<uwb::HubModule> kTwoModules{{kAnchorModule, QStringLiteral("/dev/ttyUSB0")},
                                          {kTagModule, QStringLiteral("/dev/ttyUSB1")}};

} // namespace

class TestPositionPageModules : public QObject
{
    Q_OBJECT

    static QSet<QString> rows(const PositionPageFixture &page)
    {
        QSet<QString> texts;
        for (int r = 0; r < page.table->rowCount(); ++r)
            texts.insert(page.cell(r, 0));
        return texts;
    }

    static void feed(PositionPageFixture &page, quint16 module, const uwb::RangingSample &s)
    {
        page.hub.publish(module, s, page.nowMs);
        page.hub.deliverPending();
        page.controller->flushDisplay();
    }

    static QComboBox *selector(const PositionPageFixture &page)
    {
        return page.controller->moduleSelector()->findChild<QComboBox *>(QStringLiteral("comboBoxPositionModule"));
    }

private slots:
    void oneModuleAsBefore()
    {
        PositionPageFixture page;
        page.controller->setOpenModules({kTwoModules.first()});
        QVERIFY(page.controller->moduleSelector()->isHidden());
        QVERIFY(!selector(page));
        feed(page, kAnchorModule, tagSample(0x0b01, 200, 1000));
        QCOMPARE(rows(page), QSet<QString>{QStringLiteral("0x0b01")});
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("标签ID"));
        QCOMPARE(page.controller->map().shownLabels(), QStringList{QStringLiteral("T:0b01  2.00 m  10°")});
    }

    void twoModules()
    {
        PositionPageFixture page;
        page.controller->setOpenModules(kTwoModules);
        QVERIFY(!page.controller->moduleSelector()->isHidden());
        QCOMPARE(selector(page)->count(), 3);
        QVERIFY(page.controller->namesModules());

        feed(page, kAnchorModule, tagSample(0x0b01, 200, 1000));
        feed(page, kTagModule, anchorSeenByTag());
        uwb::RangingSample late = tagSample(0x0b09, 300, 1000);
        late.myMac = 0x00a2;
        feed(page, kClosedModule, late); // a closed module's sample still on its way
        const QSet<QString> both{QStringLiteral("0x0b01 @0x00a1"), QStringLiteral("0x00a1 @0x0b01")};
        QCOMPARE(rows(page), both);
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("节点ID"));
        const QStringList labels = page.controller->map().shownLabels();
        QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()),
                 (QSet<QString>{QStringLiteral("0b01@00a1  2.00 m  10°"), QStringLiteral("00a1@0b01  2.60 m  15°")}));
        // Both modules' samples in turn: nobody is cleared.
        for (int i = 0; i < 3; ++i) {
            feed(page, kAnchorModule, tagSample(0x0b01, 200, 1000));
            feed(page, kTagModule, anchorSeenByTag());
        }
        QCOMPARE(page.table->rowCount(), 2);
        QCOMPARE(page.controller->totalFrames(), 8);

        // A replay is shown as it was recorded, the selector held meanwhile.
        page.controller->setPlaybackMode(true);
        QVERIFY(!selector(page)->isEnabled());
        QVERIFY(!page.controller->namesModules());
        page.feedPlayback(tagSample(0x0b01, 200, 1000), page.nowMs);
        QCOMPARE(rows(page), QSet<QString>{QStringLiteral("0x0b01")});
        page.controller->setPlaybackMode(false);
        QVERIFY(selector(page)->isEnabled());
        QVERIFY(page.controller->namesModules());
        QCOMPARE(page.table->rowCount(), 0);

        // One module chosen: its peers alone, unnamed; the other's samples wait.
        selector(page)->setCurrentIndex(2);
        QCOMPARE(page.controller->shownModule(), kTagModule);
        QVERIFY(!page.controller->namesModules());
        feed(page, kAnchorModule, tagSample(0x0b01, 200, 1000));
        feed(page, kTagModule, anchorSeenByTag());
        QCOMPARE(rows(page), QSet<QString>{QStringLiteral("0x00a1")});
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("基站ID"));

        // The chosen module closed: every module again, then one module left shows the page as it was.
        page.controller->setOpenModules({kTwoModules.first(), {kClosedModule, QStringLiteral("/dev/ttyUSB2")}});
        QCOMPARE(page.controller->shownModule(), quint16(0));
        QCOMPARE(selector(page)->currentIndex(), 0);
        page.controller->setOpenModules({kTwoModules.first()});
        QVERIFY(page.controller->moduleSelector()->isHidden());
        QVERIFY(!page.controller->namesModules());
        feed(page, kAnchorModule, tagSample(0x0b01, 200, 1000));
        QCOMPARE(rows(page), QSet<QString>{QStringLiteral("0x0b01")});
    }
};

QTEST_MAIN(TestPositionPageModules)
#include "tst_positionpagemodules.moc"
