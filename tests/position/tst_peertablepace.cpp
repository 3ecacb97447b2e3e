// The peer table's own pace: a full table of moving peers is written less often than the texts
// beside it, and always ends up showing what a table written at every sample shows.
#include "pixelcompare.h"
#include "positionpagefixture.h"

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTimer>

namespace {
constexpr int kPeers = 8;

// Peer `i`'s sample of round `round`: every text of its row changes from one round to the next.
uwb::RangingSample roundSample(int i, int round)
{
    uwb::RangingSample s = tagSample(quint16(0x0b00 + i), 150 + 97 * i + 3 * round, -4000 + 1111 * i + 7 * round,
                                     300 - 77 * i + 5 * round);
    s.angleInitAzimuth = 1234 * i - 11 * round;
    s.angleInitElevation = -500 + 13 * round;
    s.rssiX100 = short(-4000 - 313 * i - 9 * round);
    return s;
}

QStringList tableTexts(const PositionPageFixture &page)
{
    QStringList out;
    for (int r = 0; r < page.table->rowCount(); ++r)
        for (int c = 0; c < page.table->columnCount(); ++c)
            out << page.cell(r, c);
    return out;
}

void stopRefresh(const PositionPageFixture &page)
{
    for (QTimer *timer : page.controller->findChildren<QTimer *>()) {
        if (timer->interval() == 300)
            timer->stop(); // the test runs the refresh itself
    }
}

// A shown page whose table has room for every peer's row.
void showTall(PositionPageFixture &page)
{
    page.table->setMinimumHeight(420);
    page.window->resize(1200, 1000);
    page.window->show();
}

// Shows the page with a row for every peer, written at once.
bool showFullTable(PositionPageFixture &page)
{
    showTall(page);
    if (!QTest::qWaitForWindowExposed(page.window.get()))
        return false;
    stopRefresh(page);
    for (int i = 0; i < kPeers; ++i)
        page.controller->onRangingSample(roundSample(i, 0));
    page.controller->flushDisplay();
    return page.table->rowCount() == kPeers;
}
} // namespace

class TestPeerTablePace : public QObject
{
    Q_OBJECT

private slots:
    void fullTableWaitsWhileTheTextsFollow()
    {
        PositionPageFixture page;
        QVERIFY(showFullTable(page));
        const int interval = page.controller->tableUpdateIntervalMs();
        QVERIFY2(interval > UwbPositionDataPageController::kDisplayIntervalMs, qPrintable(QString::number(interval)));
        const QStringList first = tableTexts(page);

        // An update soon after: the labels show the newest sample, the table still the last one written.
        for (int i = 0; i < kPeers; ++i)
            page.controller->onRangingSample(roundSample(i, 1));
        page.nowMs += 10;
        page.tick();
        QCOMPARE(page.tagDistance->text(), uwb::distanceText(roundSample(kPeers - 1, 1).distanceCm));
        QCOMPARE(tableTexts(page), first);

        // Once its interval is over, the table is written even though no more samples come.
        page.nowMs += interval;
        QTRY_COMPARE(page.cell(kPeers - 1, 1), uwb::distanceText(roundSample(kPeers - 1, 1).distanceCm));
        QVERIFY(tableTexts(page) != first);
    }

    void fewChangedCellsDoNotWait()
    {
        PositionPageFixture page;
        QVERIFY(showFullTable(page));
        page.nowMs += 10;
        page.tick(); // the full update's wait is over only later; nothing to write yet
        page.nowMs += page.controller->tableUpdateIntervalMs();
        page.tick();

        // One peer moving alone changes one row: the table follows it at every update.
        for (int round = 1; round <= 3; ++round) {
            page.controller->onRangingSample(roundSample(2, round));
            page.nowMs += 10;
            page.tick();
            QCOMPARE(page.cell(2, 1), uwb::distanceText(roundSample(2, round).distanceCm));
        }
    }

    void afterAStreamTheTableIsWhatAFreshlyWrittenOneShows()
    {
        // The same stream twice: once through the paced display, once written at every sample.
        PositionPageFixture paced;
        PositionPageFixture fresh;
        for (PositionPageFixture *page : {&paced, &fresh}) {
            showTall(*page);
            QVERIFY(QTest::qWaitForWindowExposed(page->window.get()));
            stopRefresh(*page);
        }
        int updates = 0;
        int waited = 0;
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < kPeers; ++i) {
                // A peer joins late and one leaves early, so rows are added while the table waits.
                if ((i == 5 && round < 13) || (i == 6 && round > 30))
                    continue;
                const uwb::RangingSample s = roundSample(i, round);
                paced.nowMs += 3;
                fresh.nowMs += 3;
                paced.controller->onRangingSample(s);
                fresh.feed(s);
            }
            if (round % 2 == 1) {
                const QStringList before = tableTexts(paced);
                paced.tick();
                fresh.tick();
                ++updates;
                waited += tableTexts(paced) == before ? 1 : 0;
            }
        }
        // The pace left some updates' rows waiting, and wrote others.
        QVERIFY2(waited > 0 && waited < updates, qPrintable(QStringLiteral("%1 of %2").arg(waited).arg(updates)));

        paced.controller->flushDisplay();
        QCOMPARE(tableTexts(paced), tableTexts(fresh));
        const QImage pacedPicture = paced.table->viewport()->grab().toImage();
        const QImage freshPicture = fresh.table->viewport()->grab().toImage();
        QCOMPARE(differingPixels(pacedPicture, freshPicture), 0);
    }

    void aNewRoleIsShownAtOnce()
    {
        PositionPageFixture page;
        QVERIFY(showFullTable(page));
        // The other role's first sample replaces the rows, whatever the table's pace.
        uwb::RangingSample anchor = roundSample(0, 1);
        anchor.deviceType = 1;
        anchor.peerMac = 0x0a07;
        page.controller->onRangingSample(anchor);
        page.nowMs += 10;
        page.tick();
        QCOMPARE(page.table->rowCount(), 1);
        QCOMPARE(page.cell(0, 0), QStringLiteral("0x0a07"));
    }
};

QTEST_MAIN(TestPeerTablePace)
#include "tst_peertablepace.moc"
