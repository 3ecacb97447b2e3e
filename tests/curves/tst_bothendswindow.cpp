// "两端对比" on the curve page: offered once an anchor and a tag that range with each other are
// both received, it shows both ends' distances, their difference and its figures.

#include "curves/bothendswindow.h"
#include "curves/curveplotwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"

#include "link/rangingsample.h"
#include "../support/rangingsamples.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

using testsamples::countedSample;

constexpr qint64 kT0 = 1700000000000;

struct Page
{
    QWidget container;
    UwbCurveDataPageController controller;
    QWidget *page = controller.buildUi(&container);

    QPushButton *button() const { return page->findChild<QPushButton *>(QStringLiteral("pushButtonBothEnds")); }
};

} // namespace

class TestBothEndsWindow : public QObject
{
    Q_OBJECT

private slots:
    // One module (an anchor and its tags, as today): no pair has both ends, no button.
    void oneModuleOffersNothing()
    {
        Page p;
        p.container.show();
        for (int i = 0; i < 50; ++i) {
            p.controller.addSample(countedSample(0, 0x1001, 0x2001, 300, quint8(i)), kT0 + 20 * i);
            p.controller.addSample(countedSample(0, 0x1001, 0x2002, 500, quint8(i)), kT0 + 20 * i + 10);
        }
        QVERIFY(p.button());
        QVERIFY(p.button()->isHidden());
        QVERIFY(p.controller.bothEnds().pairsWithBothEnds().isEmpty());
    }

    void bothEndsOfAPair()
    {
        Page p;
        p.container.show();
        // The anchor's and the tag's modules; the tag reads 12 cm more.
        for (int i = 0; i < 100; ++i) {
            const qint64 t = kT0 + 20 * i;
            p.controller.addSample(countedSample(0, 0x1001, 0x2001, 400 + i % 3, quint8(i)), t);
            if (i == 0)
                QVERIFY(p.button()->isHidden());
            p.controller.addSample(countedSample(1, 0x2001, 0x1001, 412 + i % 3, quint8(i)), t + 2);
        }
        QVERIFY(p.button()->isVisible());
        QCOMPARE(p.button()->text(), QStringLiteral("两端对比"));
        p.button()->click();
        BothEndsWindow *w = p.controller.bothEndsWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("两端对比"));
        auto *combo = w->findChild<QComboBox *>(QStringLiteral("comboBoxBothEndsPair"));
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("基站 0x1001 ↔ 标签 0x2001"));
        QCOMPARE(w->figures().pairs, qint64(100));
        QCOMPARE(int(w->figures().rule), int(uwb::PairingRule::FrameCounter));
        QVERIFY(std::abs(w->figures().meanDiffM - 0.12) < 1e-9);
        QCOMPARE(w->figures().meanOffsetMs, 2.0);
        const QString text = w->findChild<QLabel *>(QStringLiteral("labelBothEndsFigures"))->text();
        QVERIFY2(text.contains(QStringLiteral("按帧计数配对")) && text.contains(QStringLiteral("配对数 100"))
                     && text.contains(QStringLiteral("平均差 0.1200 m")) && text.contains(QStringLiteral("接收时间平均偏移 2.0 ms")),
                 qPrintable(text));
        auto *diff = w->findChild<CurvePlotWidget *>(QStringLiteral("plotBothEndsDifference"));
        QCOMPARE(diff->pointCount(), 100);
        QVERIFY(std::abs(diff->newestValue() - 0.12) < 1e-9);
        QCOMPARE(w->findChild<CurvePlotWidget *>(QStringLiteral("plotBothEndsAnchor"))->pointCount(), 100);

        // New samples reach the open window at its own pace.
        p.controller.addSample(countedSample(0, 0x1001, 0x2002, 250, 0), kT0 + 5000);
        p.controller.addSample(countedSample(1, 0x2002, 0x1001, 240, 0), kT0 + 5001);
        QTRY_COMPARE(combo->count(), 2);
        QVERIFY(w->showPair({0x1001, 0x2002}));
        QCOMPARE(w->figures().pairs, qint64(1));
        QVERIFY(std::abs(w->figures().meanDiffM + 0.10) < 1e-9);
        QVERIFY(!w->showPair({0x1001, 0x2009}));

        // Clearing the page (playback starting, say) takes the pairs and the button away.
        p.controller.clearAll();
        QVERIFY(p.button()->isHidden());
        QTRY_COMPARE(combo->count(), 0);
        QCOMPARE(w->figures().pairs, qint64(0));
    }
};

QTEST_MAIN(TestBothEndsWindow)
#include "tst_bothendswindow.moc"
