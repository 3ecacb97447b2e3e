#include "position/peercelldelegate.h"
#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"
#include "pixelcompare.h"
#include "positionpagefixture.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

using uwb::kAngleAbsent;

namespace {
// Everything a sample could change on the page, as text.
QStringList pageSnapshot(const PositionPageFixture &page)
{
    // The order matters to badCrcChangesOnlyTheCrcLabel(), which replaces entry 4, the CRC label.
    // Add new texts after it or adjust the index there.
    QStringList out;
    for (const QLabel *label : {page.runState, page.onlineTags, page.updateRate, page.lastUpdate, page.errorStats,
                                page.tagId, page.tagPosition, page.tagDistance, page.tagQuality})
        out << label->text();
    out << page.statusBar->currentMessage() << QString::number(page.table->rowCount())
        << page.table->horizontalHeaderItem(0)->text()
        << QString::number(page.controller->totalFrames());
    for (int r = 0; r < page.table->rowCount(); ++r)
        for (int c = 0; c < page.table->columnCount(); ++c)
            out << page.cell(r, c);
    // Counts visible items and the total, so that an item created for a refused peer shows up even
    // if it is hidden.
    int visible = 0;
    for (const QGraphicsItem *item : page.controller->scene()->items())
        visible += item->isVisible() ? 1 : 0;
    out << QString::number(visible) << QString::number(page.controller->scene()->items().size());
    return out;
}

// False both for a peer the map has no items for and for one whose dot is hidden.
bool dotVisible(const PositionPageFixture &page, quint16 mac)
{
    const PositionMap::PeerItems *items = page.controller->map().peerItems(mac);
    return items && items->dot->isVisible();
}
} // namespace

class TestUwbPositionDataPageController : public QObject
{
    Q_OBJECT

private slots:
    void startUpTexts()
    {
        PositionPageFixture page;
        QCOMPARE(page.runState->text(), QStringLiteral("待机"));
        // No reading is shown before the first sample: the same empty texts as after a reset.
        QCOMPARE(page.onlineTags->text(), QStringLiteral("0"));
        QCOMPARE(page.updateRate->text(), QStringLiteral("0.0 Hz"));
        QCOMPARE(page.lastUpdate->text(), QStringLiteral("--"));
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 0"));
        QCOMPARE(page.tagId->text(), QStringLiteral("--"));
        QCOMPARE(page.tagPosition->text(), QStringLiteral("--"));
        QCOMPARE(page.tagDistance->text(), QStringLiteral("--"));
        QCOMPARE(page.tagQuality->text(), QStringLiteral("--"));

        QCOMPARE(page.table->columnCount(), 8);
        QCOMPARE(page.table->rowCount(), 0);
        // The first header reads 基站ID until a sample sets the table's role; a responder's samples
        // turn it into 标签ID.
        const QStringList headers{"基站ID", "距离", "Resp方位角", "Resp俯仰角", "Init方位角", "Init俯仰角", "RSSI(dB)", "频率"};
        for (int c = 0; c < headers.size(); ++c)
            QCOMPARE(page.table->horizontalHeaderItem(c)->text(), headers.at(c));
        // Columns are measured by the page itself, not on every cell change.
        QCOMPARE(page.table->horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
        QVERIFY(!page.table->horizontalHeader()->stretchLastSection());
        // Laid out for the whole table; in a panel narrower than that (a small screen) it scrolls.
        QCOMPARE(page.table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The gauge exists from the start, but its container stays hidden until the 俯仰角 box is
        // checked.
        QVERIFY(page.container->isHidden());
        QVERIFY(page.controller->pitchGauge());
    }

    void badCrcChangesOnlyTheCrcLabel()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000, 500));
        QStringList before = pageSnapshot(page);
        uwb::RangingSample bad = tagSample(0x0b02, 300, 2000, 700);
        bad.crcOk = false;
        page.nowMs += 50;
        page.feed(bad);
        QStringList after = pageSnapshot(page);
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 1"));
        QCOMPARE(page.controller->crcErrors(), qint64(1));
        // Entry 4 is the CRC label. Making it equal lets the comparison prove that nothing else
        // moved, neither the update time nor the table nor the frame count.
        before[4] = after[4];
        QCOMPARE(after, before);
    }

    void rejectedSampleChangesNothing_data()
    {
        QTest::addColumn<quint16>("errorCode");
        QTest::addColumn<qint32>("distanceCm");
        QTest::newRow("error code") << quint16(0x0003) << 250;
        // A distance of 0 means that nothing was measured and is refused like an error code.
        QTest::newRow("zero distance") << quint16(0) << 0;
    }
    void rejectedSampleChangesNothing()
    {
        QFETCH(quint16, errorCode);
        QFETCH(qint32, distanceCm);
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000, 500));
        const QStringList before = pageSnapshot(page);
        // The text snapshot does not hold positions on the map, so the mean position is compared
        // separately.
        const double meanBefore = page.controller->map().meanPosition().y();
        uwb::RangingSample s = tagSample(0x0b02, distanceCm, 2000, 700);
        s.errorCode = errorCode;
        s.deviceType = 1; // would even change the table role if it were taken
        // With the clock 1500 ms on, a sample taken by mistake would also show in the update time
        // and could close a rate window.
        page.nowMs += 1500;
        page.feed(s);
        QCOMPARE(pageSnapshot(page), before);
        QCOMPARE(page.controller->totalFrames(), qint64(1));
        QCOMPARE(page.controller->map().meanPosition().y(), meanBefore);
        QCOMPARE(page.controller->tableRole(), UwbPositionDataPageController::PeerTableRole::Tags);
    }

    void zeroAnglesOnFirstSampleShowNothing()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 0, 0));
        QCOMPARE(page.table->rowCount(), 1);
        // Columns 2 to 5 are the four angles. Zero counts as "no value", and a new peer has no
        // earlier angle to fall back on.
        for (int c = 2; c <= 5; ++c)
            QCOMPARE(page.cell(0, c), QStringLiteral("--"));
        QCOMPARE(page.tagPosition->text(), QStringLiteral("Az=--"));
        // Without an azimuth the peer gets a row but no place on the map, and so it does not feed
        // the mean position either.
        QVERIFY(!page.controller->map().hasPosition(0x0b01));
        QVERIFY(!dotVisible(page, 0x0b01));
        QVERIFY(!page.controller->map().hasMeanPosition());
        QCOMPARE(page.controller->pitchX100(), kAngleAbsent);
    }

    void zeroAzimuthKeepsThePreviousOne()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 3000, 450));
        page.nowMs += 100;
        // Responder azimuth 0 and an absent elevation bring nothing new, so 30.00° and 4.50° stay.
        // The initiator's -1500 fills its own column, and the distance is still renewed to 2.60 m.
        uwb::RangingSample second = tagSample(0x0b01, 260, 0, kAngleAbsent);
        second.angleInitAzimuth = -1500;
        page.feed(second);
        QCOMPARE(page.cell(0, 2), QStringLiteral("30.00°"));
        QCOMPARE(page.cell(0, 3), QStringLiteral("4.50°"));
        QCOMPARE(page.cell(0, 4), QStringLiteral("-15.00°"));
        QCOMPARE(page.cell(0, 5), QStringLiteral("--"));
        QCOMPARE(page.cell(0, 1), QStringLiteral("2.60 m"));
        // The map keeps using the held responder azimuth of 3000; the initiator's -1500 is not
        // mixed into the smoothing.
        QCOMPARE(page.controller->map().smoothedAzimuthX100(0x0b01), 3000.0);
    }

    void rowAndLabelTexts()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 316, 4512, -250));
        QCOMPARE(page.runState->text(), QStringLiteral("运行中"));
        QCOMPARE(page.onlineTags->text(), QStringLiteral("1"));
        QCOMPARE(page.tagId->text(), QStringLiteral("0x0b01"));
        QCOMPARE(page.tagDistance->text(), QStringLiteral("3.16 m"));
        // FC is the frame count carried by the sample, TOTAL the page's own count of accepted
        // samples. The RSSI of -4530 is in hundredths and is shown as -45.30.
        QCOMPARE(page.tagQuality->text(), QStringLiteral("CRC OK | ERR=0X0000 | RSSI=-45.30 DB | FC=12 | TOTAL=1"));
        QCOMPARE(page.lastUpdate->text(),
                 QDateTime::fromMSecsSinceEpoch(page.nowMs).toString(QStringLiteral("HH:mm:ss")));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：基站 0x00a1 -> 0x0b01"));
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("标签ID"));
        // The two initiator angles were not sent and read "--". The rate stays at 0.0 Hz until a
        // full window has been counted.
        const QStringList row{"0x0b01", "3.16 m", "45.12°", "-2.50°", "--", "--", "-45.30", "0.0 Hz"};
        for (int c = 0; c < row.size(); ++c)
            QCOMPARE(page.cell(0, c), row.at(c));

        // The module as a tag: the tag is the module itself and no tag id is shown.
        uwb::RangingSample anchor = tagSample(0x0c07, 500, 0, 0);
        // Device type 1 swaps the roles: the status text now calls the module's own address 0x0042
        // the tag (标签) instead of an anchor (基站).
        anchor.deviceType = 1;
        anchor.myMac = 0x0042;
        anchor.angleInitAzimuth = 1000;
        page.nowMs += 10;
        page.feed(anchor);
        QCOMPARE(page.tagId->text(), QStringLiteral("--"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：标签 0x0042 -> 0x0c07"));
        // The role change emptied the table, so the new peer stands in row 0.
        QCOMPARE(page.cell(0, 4), QStringLiteral("10.00°"));
    }

    void alternatingDeviceTypeClearsTableAndMap()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000));
        page.feed(tagSample(0x0b02, 250, -1000));
        QCOMPARE(page.table->rowCount(), 2);
        QVERIFY(dotVisible(page, 0x0b01));

        // One sample of the other device type removes both tags from the table and hides their
        // dots, so that tags and anchors are not shown together.
        uwb::RangingSample asTag = tagSample(0x0c01, 300, 500);
        asTag.deviceType = 1;
        page.feed(asTag);
        QCOMPARE(page.table->rowCount(), 1);
        QCOMPARE(page.cell(0, 0), QStringLiteral("0x0c01"));
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("基站ID"));
        QVERIFY(!dotVisible(page, 0x0b01));
        QVERIFY(!dotVisible(page, 0x0b02));
        QVERIFY(dotVisible(page, 0x0c01));

        // Switching back starts from nothing: just the peer of this sample returns, and 0x0b02
        // stays away until it is heard again.
        page.feed(tagSample(0x0b01, 250, 1000));
        QCOMPARE(page.table->rowCount(), 1);
        QCOMPARE(page.cell(0, 0), QStringLiteral("0x0b01"));
        QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("标签ID"));
        QVERIFY(!dotVisible(page, 0x0c01));
        QVERIFY(dotVisible(page, 0x0b01));
    }

    void elevenSamplesOverOneSecondRead11Hz()
    {
        PositionPageFixture page;
        // Samples at 0, 100 and so on up to 1000 ms. The first ten leave the rate at 0.0; the
        // eleventh closes the window, and 11 samples in 1.0 s read 11.0 Hz.
        for (int i = 0; i <= 10; ++i) {
            page.feed(tagSample(0x0b01, 250, 1000));
            if (i < 10)
                QCOMPARE(page.updateRate->text(), QStringLiteral("0.0 Hz"));
            page.nowMs += 100;
        }
        QCOMPARE(page.updateRate->text(), QStringLiteral("11.0 Hz"));
        QCOMPARE(page.cell(0, 7), QStringLiteral("11.0 Hz"));
        QCOMPARE(page.controller->totalFrames(), qint64(11));
    }

    void ratesAndOnlineTagsDecayWithSilence()
    {
        PositionPageFixture page;
        for (int i = 0; i <= 10; ++i) {
            page.feed(tagSample(0x0b01, 250, 1000));
            page.feed(tagSample(0x0b02, 250, 1000));
            page.nowMs += 100;
        }
        // The loop added 100 ms after its last pair of samples. Taking that back makes the
        // silences below count from the samples themselves.
        page.nowMs -= 100; // the time of the last samples
        QCOMPARE(page.onlineTags->text(), QStringLiteral("2"));
        // The page's window closes with the first sample at 1000 ms, the eleventh of 0x0b01, when
        // ten of 0x0b02 have been counted: 11 + 10 = 21. The last sample falls into the next
        // window. Each peer's own rate is 11.0.
        QCOMPARE(page.updateRate->text(), QStringLiteral("21.0 Hz"));

        page.nowMs += 999;
        page.tick();
        QCOMPARE(page.updateRate->text(), QStringLiteral("21.0 Hz"));
        QCOMPARE(page.cell(1, 7), QStringLiteral("11.0 Hz"));

        // At 1000 ms of silence the page's rate and both peers' rates drop to zero, while the tags
        // still count as online.
        page.nowMs += 1;
        page.tick();
        QCOMPARE(page.updateRate->text(), QStringLiteral("0.0 Hz"));
        QCOMPARE(page.cell(0, 7), QStringLiteral("0.0 Hz"));
        QCOMPARE(page.cell(1, 7), QStringLiteral("0.0 Hz"));
        QCOMPARE(page.onlineTags->text(), QStringLiteral("2"));

        page.nowMs += 1000; // 2000 ms of silence: still online
        page.tick();
        QCOMPARE(page.onlineTags->text(), QStringLiteral("2"));
        page.nowMs += 1;
        page.tick();
        QCOMPARE(page.onlineTags->text(), QStringLiteral("0"));
        // Going offline changes the count alone; the rows stay in the table.
        QCOMPARE(page.table->rowCount(), 2);
    }

    void theRefreshTimerRunsByItself()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000));
        page.nowMs += 5000;
        // No tick() here: the wait runs the event loop, and the controller's own timer has to
        // notice that the clock is 5 s further on.
        QTRY_COMPARE(page.onlineTags->text(), QStringLiteral("0"));
        QCOMPARE(page.updateRate->text(), QStringLiteral("0.0 Hz"));
    }

    void signFlipNegatesShownAnglesAndPitch()
    {
        PositionPageFixture page;
        // Takes the first check box it finds in the overlay, so the text is checked before the box
        // is relied on.
        auto *flip = page.controller->mapOverlay()->findChild<QCheckBox *>();
        QVERIFY(flip);
        QCOMPARE(flip->text(), QStringLiteral("角度翻转"));
        page.feed(tagSample(0x0b01, 250, 1000, 300));
        QCOMPARE(page.controller->pitchGauge()->valueDeg(), 3.0);
        flip->setChecked(true);
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("角度翻转已开启"));
        QCOMPARE(page.controller->pitchGauge()->valueDeg(), -3.0); // at once, without a sample
        // Zero angles keep the held 1000 and 300, so the cells show them with the sign turned. An
        // angle that was not received stays "--" and is not negated.
        page.feed(tagSample(0x0b01, 250, 0, 0));
        QCOMPARE(page.cell(0, 2), QStringLiteral("-10.00°"));
        QCOMPARE(page.cell(0, 3), QStringLiteral("-3.00°"));
        QCOMPARE(page.cell(0, 4), QStringLiteral("--"));
        QCOMPARE(page.controller->pitchX100(), 300); // kept unflipped, the gauge flips
        flip->setChecked(false);
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("角度翻转已关闭"));
    }

    void pitchSourceFollowsTheHeldElevations()
    {
        PositionPageFixture page;
        uwb::RangingSample s = tagSample(0x0b01, 250, 1000, 0);
        s.angleInitElevation = -420;
        page.feed(s);
        QCOMPARE(page.controller->pitchSource(), QStringLiteral("Init"));
        QCOMPARE(page.controller->pitchX100(), -420);
        // The same sample again, now with a responder elevation, which takes over from the
        // initiator's -420 that is still held.
        s.angleRespElevation = 150;
        page.feed(s);
        QCOMPARE(page.controller->pitchSource(), QStringLiteral("Resp"));
        QCOMPARE(page.controller->pitchGauge()->source(), QStringLiteral("Resp"));
        QCOMPARE(page.controller->pitchGauge()->valueDeg(), 1.5);
        // The pitch belongs to the peer of the newest sample. 0x0b01 still holds its elevations,
        // but the gauge goes empty because 0x0b02 has none.
        page.feed(tagSample(0x0b02, 250, 1000, 0)); // a new peer with no elevation at all
        QCOMPARE(page.controller->pitchX100(), kAngleAbsent);
        QVERIFY(page.controller->pitchSource().isEmpty());
        QVERIFY(!page.controller->pitchGauge()->hasValue());
    }

    void playbackModeAndReplayedSamples()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000));
        // Entering playback clears the live readings, the table and its role, so live and replayed
        // peers do not mix. Recording is blocked while it lasts.
        page.controller->setPlaybackMode(true);
        QCOMPARE(page.runState->text(), QStringLiteral("回放就绪"));
        QVERIFY(!page.recordButton->isEnabled());
        QCOMPARE(page.table->rowCount(), 0);
        QCOMPARE(page.controller->tableRole(), UwbPositionDataPageController::PeerTableRole::None);
        for (QLabel *label : {page.lastUpdate, page.tagId, page.tagPosition, page.tagDistance, page.tagQuality})
            QCOMPARE(label->text(), QStringLiteral("--"));
        QCOMPARE(page.updateRate->text(), QStringLiteral("0.0 Hz"));
        QCOMPARE(page.onlineTags->text(), QStringLiteral("0"));

        // Replayed frames bring their own time, and the last update shows that time instead of the
        // page's clock.
        const qint64 replayed = 1600000000000;
        page.feedPlayback(tagSample(0x0b03, 400, 0), replayed);
        QCOMPARE(page.runState->text(), QStringLiteral("回放中"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位回放：基站 0x00a1 -> 0x0b03"));
        QCOMPARE(page.lastUpdate->text(),
                 QDateTime::fromMSecsSinceEpoch(replayed).toString(QStringLiteral("HH:mm:ss")));
        QVERIFY(!page.controller->map().hasPosition(0x0b03)); // azimuth 0 on a first sample: no position

        // The refresh tick is idle while replaying: nothing expires.
        page.feedPlayback(tagSample(0x0b03, 400, 500), replayed + 100);
        // A minute past the last replayed frame, which in live mode would take the tag offline.
        page.nowMs = replayed + 60000;
        page.tick();
        QCOMPARE(page.onlineTags->text(), QStringLiteral("1"));
        QVERIFY(dotVisible(page, 0x0b03));

        page.controller->setPlaybackMode(true); // same mode: nothing happens
        QCOMPARE(page.table->rowCount(), 1);
        // Leaving playback clears the page once more. The state text is 未启动 here, not the 待机 of a
        // page that has just been built.
        page.controller->setPlaybackMode(false);
        QCOMPARE(page.runState->text(), QStringLiteral("未启动"));
        QVERIFY(page.recordButton->isEnabled());
        QCOMPARE(page.table->rowCount(), 0);
    }

    void resetPlaybackDisplayKeepsTheRunState()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 250, 1000));
        uwb::RangingSample bad = tagSample(0x0b01, 250, 1000);
        bad.crcOk = false;
        page.feed(bad);
        // Clears counts, table and map but leaves the run state, unlike a change of playback mode.
        page.controller->resetPlaybackDisplay();
        QCOMPARE(page.runState->text(), QStringLiteral("运行中"));
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 0"));
        QCOMPARE(page.controller->crcErrors(), qint64(0));
        QCOMPARE(page.controller->totalFrames(), qint64(0));
        QCOMPARE(page.table->rowCount(), 0);
        QVERIFY(!dotVisible(page, 0x0b01));
        // Counting starts over: the next sample is frame 1 again.
        page.feed(tagSample(0x0b01, 250, 1000));
        QVERIFY(page.tagQuality->text().endsWith(QStringLiteral("TOTAL=1")));
    }

    void gaugeOnThePageFollowsTheSamples()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // The boxes are found by their text because the overlay holds more than one. This one
        // makes the gauge's container visible.
        for (QCheckBox *box : page.controller->mapOverlay()->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("俯仰角"))
                box->setChecked(true);
        QVERIFY(page.container->isVisible());
        // If this variable names a folder, each grab is also saved there as a picture of the
        // window, to be looked at by eye. The checks do not depend on it.
        const QString folder = qEnvironmentVariable("POSITION_GRAB_DIR");
        const auto grab = [&](const char *name) {
            // Lets pending events run before the picture is taken, so that it shows the latest
            // sample.
            QCoreApplication::processEvents();
            const QImage image = page.container->grab().toImage();
            if (!folder.isEmpty())
                page.window->grab().save(folder + QStringLiteral("/page-%1.png").arg(QLatin1String(name)));
            return image;
        };
        // Pixel positions in the container: the centre is (66, 52). A point 30 pixels to the right
        // lies on a level needle, one 30 pixels above on a needle at +90°. Moving or resizing the
        // gauge means changing these.
        const QPoint centre(12 + 54, 2 + 50);   // gauge at (12, 2) in the container
        const QPoint right(12 + 54 + 30, 2 + 50); // on a 0° needle
        const QPoint up(12 + 54, 2 + 50 - 30);    // on a +90° needle

        QImage image = grab("empty");
        QCOMPARE(image.pixelColor(centre), QColor(148, 163, 184));

        // 9000 is +90°, so the needle covers the point above the centre. A pitch from the
        // responder is drawn in blue, one from the initiator in orange, and grey means that there
        // is no value.
        uwb::RangingSample resp = tagSample(0x0b01, 250, 1000, 9000);
        page.feed(resp);
        image = grab("resp");
        const QColor blue(37, 99, 235);
        QCOMPARE(image.pixelColor(centre), blue);
        QCOMPARE(image.pixelColor(up), blue);

        uwb::RangingSample init = tagSample(0x0b02, 250, 1000, 0);
        // An elevation of 0 would count as missing and leave the gauge empty, so the smallest
        // value above it stands in for a level needle.
        init.angleInitElevation = 1; // 0.01°: practically level
        page.feed(init);
        image = grab("init");
        const QColor orange(217, 119, 6);
        QCOMPARE(image.pixelColor(centre), orange);
        QCOMPARE(image.pixelColor(right), orange);

        page.feed(resp);
        for (QCheckBox *box : page.controller->mapOverlay()->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("角度翻转"))
                box->setChecked(true);
        image = grab("resp-flipped");
        // Flipped from 90° to -90°, the needle lies 30 pixels below the centre.
        QCOMPARE(image.pixelColor(QPoint(12 + 54, 2 + 50 + 30)), blue); // the needle now points down
        QCOMPARE(page.controller->pitchGauge()->valueDeg(), -90.0);
    }

    void burstIsShownOnceAtDisplayRateWithTheLastTexts()
    {
        PositionPageFixture page;
        const QString before = page.tagId->text();
        // Fed through the slot alone: nothing is written until the display timer runs.
        const auto feedOnly = [&page](const uwb::RangingSample &s) {
            page.controller->onUwbFrameParsed(s.cmd, s.deviceType, s.myMac, s.peerMac, s.preambleIndex, s.distanceCm,
                                              s.errorCode, s.angleRespAzimuth, s.angleRespElevation,
                                              s.angleInitAzimuth, s.angleInitElevation, s.rssiX100, s.frameCount,
                                              s.crcOk);
        };
        feedOnly(tagSample(0x0b02, 200, 1000));
        feedOnly(tagSample(0x0b01, 250, 2000));
        // A bad frame in the middle of the burst: it raises the CRC count but not the total, which
        // is why TOTAL ends at 3 after four frames. Its distance of 100 must not reach the row of
        // 0x0b01 either.
        uwb::RangingSample bad = tagSample(0x0b01, 100, 0);
        bad.crcOk = false;
        feedOnly(bad);
        feedOnly(tagSample(0x0b02, 316, 4512, -250));
        QCOMPARE(page.tagId->text(), before);
        QCOMPARE(page.table->rowCount(), 0);
        // The count is ahead of the widgets: the samples are already taken in, while label and
        // table are still untouched.
        QCOMPARE(page.controller->totalFrames(), qint64(3));

        // The wait lets the display timer fire. One pass then writes the newest sample's texts and
        // both peers' rows.
        QTRY_COMPARE(page.tagId->text(), QStringLiteral("0x0b02"));
        QCOMPARE(page.tagDistance->text(), QStringLiteral("3.16 m"));
        QCOMPARE(page.tagQuality->text(), QStringLiteral("CRC OK | ERR=0X0000 | RSSI=-45.30 DB | FC=12 | TOTAL=3"));
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 1"));
        QCOMPARE(page.onlineTags->text(), QStringLiteral("2"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：基站 0x00a1 -> 0x0b02"));
        // Rows in the order the peers first came, each with its newest sample.
        QCOMPARE(page.table->rowCount(), 2);
        QCOMPARE(page.cell(0, 0), QStringLiteral("0x0b02"));
        QCOMPARE(page.cell(0, 1), QStringLiteral("3.16 m"));
        QCOMPARE(page.cell(1, 0), QStringLiteral("0x0b01"));
        QCOMPARE(page.cell(1, 1), QStringLiteral("2.50 m"));
        // Map colours follow the same order of first arrival as the rows.
        QCOMPARE(page.controller->map().colourIndex(0x0b02), 0);
        QCOMPARE(page.controller->map().colourIndex(0x0b01), 1);
        QVERIFY(page.controller->map().peerItems(0x0b01)->dot->isVisible());
    }

    void hiddenPageFollowsOnlyInTheStatusBarUntilShown()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // Picks the refresh timer by its interval of 300. If that interval changes, the timer
        // keeps running here and the checks on the hidden page can fail.
        for (QTimer *timer : page.controller->findChildren<QTimer *>()) {
            if (timer->interval() == 300)
                timer->stop(); // the refresh would write the page's texts too
        }
        page.view->hide(); // as when another page of the window is shown
        QVERIFY(page.controller->isPageHidden());
        const uwb::RangingSample s = tagSample(0x0b01, 250, 2000);
        page.controller->onUwbFrameParsed(s.cmd, s.deviceType, s.myMac, s.peerMac, s.preambleIndex, s.distanceCm,
                                          s.errorCode, s.angleRespAzimuth, s.angleRespElevation, s.angleInitAzimuth,
                                          s.angleInitElevation, s.rssiX100, s.frameCount, s.crcOk);
        // The status bar is written even while the page is hidden. Waiting for its message shows
        // that the display timer has run, so the untouched label and table below are a result and
        // not just a matter of timing.
        QTRY_COMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：基站 0x00a1 -> 0x0b01"));
        QCOMPARE(page.tagId->text(), QStringLiteral("--"));
        QCOMPARE(page.table->rowCount(), 0);

        // Showing the page writes the held-back sample within the call, so the checks below need
        // no wait.
        page.view->show(); // caught up at once, before it is painted
        QVERIFY(!page.controller->isPageHidden());
        QCOMPARE(page.tagId->text(), QStringLiteral("0x0b01"));
        QCOMPARE(page.tagDistance->text(), QStringLiteral("2.50 m"));
        QCOMPARE(page.table->rowCount(), 1);
        QCOMPARE(page.cell(0, 1), QStringLiteral("2.50 m"));
        QVERIFY(page.controller->map().peerItems(0x0b01)->dot->isVisible());
    }

    void sampleMessageGivesWayToAnEarlierMessage()
    {
        PositionPageFixture page;
        // The missing folder makes the recording fail, which leaves a message of another kind in
        // the status bar.
        const QString path = QDir::temp().filePath(QStringLiteral("kavrelo-no-such-folder/rec.csv"));
        page.controller->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
        page.feed(tagSample(0x0b01, 250, 1000));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：基站 0x00a1 -> 0x0b01"));

        page.recordButton->click(); // fails to open
        const QString failure = page.statusBar->currentMessage();
        QVERIFY(failure.startsWith(QStringLiteral("录制文件打开失败：")));
        // Three peers take turns, so the sample text would differ from one sample to the next if
        // it were written. The failure message has to survive all 20; with the first sample the
        // total is 21.
        for (int i = 0; i < 20; ++i)
            page.feed(tagSample(quint16(0x0b01 + i % 3), 250, 1000));
        QCOMPARE(page.statusBar->currentMessage(), failure);
        QCOMPARE(page.controller->totalFrames(), qint64(21));

        // Any other message, from another page too, is kept the same way.
        page.statusBar->showMessage(QStringLiteral("Serial RX data cleared"), 1500);
        page.feed(tagSample(0x0b02, 250, 1000));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("Serial RX data cleared"));

        // An empty bar (the message's time is over) takes the sample message again.
        page.statusBar->clearMessage();
        page.feed(tagSample(0x0b03, 250, 1000));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位页已接收：基站 0x00a1 -> 0x0b03"));
    }

    void crcCountRestartsOnRequest()
    {
        PositionPageFixture page;
        uwb::RangingSample bad = tagSample(0x0b01, 250, 1000);
        bad.crcOk = false;
        page.feed(bad);
        page.feed(bad);
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 2"));
        // A third bad frame goes in through the slot alone, so it is counted but its label text is
        // still waiting to be written.
        page.controller->onUwbFrameParsed(bad.cmd, bad.deviceType, bad.myMac, bad.peerMac, bad.preambleIndex,
                                          bad.distanceCm, bad.errorCode, bad.angleRespAzimuth,
                                          bad.angleRespElevation, bad.angleInitAzimuth, bad.angleInitElevation,
                                          bad.rssiX100, bad.frameCount, bad.crcOk); // not yet shown
        page.controller->resetCrcErrors();
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 0"));
        QCOMPARE(page.controller->crcErrors(), qint64(0));
        // The reset has to drop that waiting text as well; otherwise this flush would put the old
        // count back on the label.
        page.controller->flushDisplay();
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 0"));
        page.feed(bad);
        QCOMPARE(page.errorStats->text(), QStringLiteral("CRC错误: 1"));
    }

    void columnsFitTheirTexts()
    {
        PositionPageFixture page;
        QHeaderView *header = page.table->horizontalHeader();
        const QFontMetrics metrics = page.table->fontMetrics();
        // The width the status panel prefers shows the whole table; on a small screen the table
        // may be narrower and scroll.
        const int before = page.controller->peerTableWidth();
        // The width asked for covers the columns even before there is a row.
        QVERIFY(before >= header->length());
        page.feed(tagSample(0x0b01, 316, 4512, -250));
        // 123456789 cm is shown in metres with two decimals, far wider than an ordinary distance,
        // so its column and the whole table have to grow.
        page.feed(tagSample(0x0b02, 123456789, -17999, 250)); // a distance wider than any column expects
        for (int r = 0; r < page.table->rowCount(); ++r) {
            for (int c = 0; c < page.table->columnCount(); ++c)
                QVERIFY2(header->sectionSize(c) > metrics.horizontalAdvance(page.cell(r, c)),
                         qPrintable(page.cell(r, c)));
        }
        QVERIFY(page.controller->peerTableWidth() > before);
        QVERIFY(page.controller->peerTableWidth() >= header->length());
    }

    void peerTableLooksAsTheStyleDrawsIt()
    {
        PositionPageFixture page(true);
        page.window->resize(1200, 900);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // Eight rows with varied signs and lengths. Rows 0, 3 and 6 have no initiator azimuth, so
        // the "--" cells are compared as well.
        for (int i = 0; i < 8; ++i) {
            uwb::RangingSample s = tagSample(quint16(0x0b00 + i), 150 + 97 * i, -4000 + 1111 * i, 300 - 77 * i);
            s.angleInitAzimuth = i % 3 ? 1234 * i : kAngleAbsent;
            s.rssiX100 = short(-4000 - 313 * i);
            page.nowMs += 7;
            page.feed(s);
        }
        auto *delegate = dynamic_cast<PeerCellDelegate *>(page.table->itemDelegate());
        QVERIFY(delegate);
        const QImage own = page.table->viewport()->grab().toImage();
        // Without this check the comparison could pass on a delegate that had left the drawing to
        // the style.
        QVERIFY(delegate->drawsPlainCellsItself());
        // The table does not take ownership of a delegate, and this one lives on the stack. The
        // page's own delegate is put back before the test ends, so the table is not left pointing
        // at a destroyed object.
        QStyledItemDelegate plain;
        page.table->setItemDelegate(&plain);
        const QImage byStyle = page.table->viewport()->grab().toImage();
        page.table->setItemDelegate(delegate);
        // The page's own drawing must match the style's to the pixel; no tolerance is given.
        QCOMPARE(differingPixels(own, byStyle), 0);
    }

    void qualityTextElidesWithTheWholeTextAsTooltip()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        page.feed(tagSample(0x0b01, 316, 4512, -250));
        const QString full = QStringLiteral("CRC OK | ERR=0X0000 | RSSI=-45.30 DB | FC=12 | TOTAL=1");
        QCOMPARE(page.tagQuality->text(), full);
        QCOMPARE(page.tagQuality->toolTip(), full);

        page.tagQuality->setMaximumWidth(120); // as in a narrow status panel
        // The new width and the shortened text come through the event loop, so both are waited
        // for.
        QTRY_VERIFY(page.tagQuality->width() <= 120);
        QTRY_VERIFY(page.tagQuality->text().endsWith(QChar(0x2026)));
        // Without its closing ellipsis, the shown text must be an unchanged beginning of the full
        // one. The tooltip keeps the whole text meanwhile.
        QVERIFY(full.startsWith(page.tagQuality->text().chopped(1)));
        QCOMPARE(page.tagQuality->toolTip(), full);
        // The label takes the width it is given rather than widening the panel.
        QVERIFY(page.tagQuality->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored);

        // Lifts the width limit. The full text comes back without a new sample, so the label has
        // to keep it apart from the shortened one.
        page.tagQuality->setMaximumWidth(QWIDGETSIZE_MAX);
        QTRY_COMPARE(page.tagQuality->text(), full);
    }

    void missingWidgetsAreSkipped()
    {
        UwbPositionDataPageController bare(UwbPositionDataPageController::Widgets{});
        bare.setupPage();
        bare.onUwbFrameParsed(1, 0, 1, 2, 9, 100, 0, 1000, 100, 0, 0, -100, 1, true);
        bare.onPlaybackFrame(1, 1, 1, 2, 9, 100, 0, 1000, 100, 0, 0, -100, 1, true, 1000);
        bare.setPlaybackMode(true);
        QCOMPARE(bare.totalFrames(), qint64(0));
        QVERIFY(!bare.pitchGauge());
    }
};

QTEST_MAIN(TestUwbPositionDataPageController)
#include "tst_uwbpositiondatapagecontroller.moc"
