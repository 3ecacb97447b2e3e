// The position page's model without a widget: which samples count, the angle hold and flip, the
// pitch source, the role switch, online tags, rates and the snapshot the display draws.

#include "position/positionmodel.h"

#include <QtTest>

using uwb::PositionModel;
using uwb::RangingSample;
using Intake = PositionModel::Intake;

namespace {

// Base receive time in milliseconds. Times reach the model as an argument of add(), so the tests
// step them by hand and wait on no clock.
constexpr qint64 kT0 = 1714560000000;

// The default sample is one the model accepts: good CRC, distance 150, responder azimuth 1000. Its
// elevation 0 counts as "no value", so a test that needs an elevation has to pass one. The
// initiator's angles stay at the struct's defaults.
RangingSample tagSample(quint16 peerMac, qint32 distanceCm = 150, qint32 respAzimuth = 1000, qint32 respElevation = 0)
{
    RangingSample s;
    s.deviceType = 0; // a responder: its peers are tags
    s.myMac = 0x00a1;
    s.peerMac = peerMac;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = respAzimuth;
    s.angleRespElevation = respElevation;
    s.rssiX100 = -4530;
    s.frameCount = 12;
    s.crcOk = true;
    return s;
}

// Same sample seen from the other side: deviceType 1 puts the model in the Anchors role, and myMac
// becomes the address reported as the tag.
RangingSample anchorSample(quint16 peerMac)
{
    RangingSample s = tagSample(peerMac);
    s.deviceType = 1;
    s.myMac = 0x0b01;
    return s;
}

} // namespace

class TestPositionModel : public QObject
{
    Q_OBJECT

private slots:
    // The "bad crc and error" row fixes the order of the checks: with error code 3 and distance 0
    // it could also be Dropped, but the CRC is judged first and the sample is counted as a CRC
    // error.
    void intake_data()
    {
        QTest::addColumn<bool>("crcOk");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<int>("distanceCm");
        QTest::addColumn<int>("intake");
        QTest::newRow("good") << true << 0 << 150 << int(Intake::Accepted);
        QTest::newRow("bad crc") << false << 0 << 150 << int(Intake::CrcError);
        QTest::newRow("bad crc and error") << false << 3 << 0 << int(Intake::CrcError);
        QTest::newRow("error code") << true << 3 << 150 << int(Intake::Dropped);
        QTest::newRow("no distance") << true << 0 << 0 << int(Intake::Dropped);
    }
    void intake()
    {
        QFETCH(bool, crcOk);
        QFETCH(int, errorCode);
        QFETCH(int, distanceCm);
        QFETCH(int, intake);
        PositionModel m;
        RangingSample s = tagSample(0x0001, distanceCm);
        s.crcOk = crcOk;
        s.errorCode = quint16(errorCode);
        QCOMPARE(int(m.add(s, kT0, false)), intake);
        // The bool doubles as the expected count: an accepted sample gives 1 frame and 1 peer, a
        // refused one 0 of both and no role.
        const bool accepted = intake == int(Intake::Accepted);
        QCOMPARE(m.crcErrors(), qint64(intake == int(Intake::CrcError)));
        QCOMPARE(m.snapshot().errorStats, intake == int(Intake::CrcError));
        QCOMPARE(m.totalFrames(), qint64(accepted));
        QCOMPARE(m.peers().size(), qsizetype(accepted));
        QCOMPARE(m.snapshot().sample, accepted);
        QCOMPARE(m.role(), accepted ? uwb::PeerTableRole::Tags : uwb::PeerTableRole::None);
    }

    void anglesAreHeldThenFlippedAsShown()
    {
        PositionModel m;
        m.add(tagSample(0x0001, 150, 1200, 300), kT0, false);
        // Azimuth 0 and elevation kAngleAbsent both mean "nothing measured", so 1200 and 300 stay
        // held. The sample itself is still accepted, which is why the row distance moves to 160.
        RangingSample gap = tagSample(0x0001, 160, 0, uwb::kAngleAbsent); // neither carries a value
        m.add(gap, kT0 + 10, false);
        const uwb::PositionPeer *p = m.peer(0x0001);
        QVERIFY(p);
        QCOMPARE(p->held[0], 1200);
        QCOMPARE(p->held[1], 300);
        QCOMPARE(p->held[2], uwb::kAngleAbsent);
        QCOMPARE(p->rowDistanceCm, 160);

        // The row's shown angles are worked out from the held ones with the flip applied: held
        // -500 is shown as 500, and the elevation 300, kept because this sample brings 0, is shown
        // as -300.
        m.setAngleSignFlip(true);
        m.add(tagSample(0x0001, 170, -500, 0), kT0 + 20, false);
        QCOMPARE(p->held[0], -500);   // held as received
        QCOMPARE(p->rowShown[0], 500); // shown flipped
        QCOMPARE(p->rowShown[1], -300);
        QCOMPARE(p->rowShown[2], uwb::kAngleAbsent); // an absent angle stays absent
        QCOMPARE(m.lastShownAzimuth(), 500);
        QCOMPARE(m.snapshot().shownAzimuth, 500);
    }

    void shownAzimuthFallsBackToTheInitiators()
    {
        PositionModel m;
        // With the responder's azimuth absent, the initiator's -700 is what gets shown.
        RangingSample s = tagSample(0x0001, 150, uwb::kAngleAbsent);
        s.angleInitAzimuth = -700;
        m.add(s, kT0, false);
        QCOMPARE(m.lastShownAzimuth(), -700);
    }

    void pitchSource()
    {
        PositionModel m;
        m.add(tagSample(0x0001, 150, 1000, 0), kT0, false);
        QCOMPARE(m.pitchX100(), uwb::kAngleAbsent);
        QCOMPARE(m.pitchSource(), QString());

        // The responder's elevation is 0 here and none was held before, so the initiator's -250
        // supplies the pitch.
        RangingSample init = tagSample(0x0001, 150, 1000, 0);
        init.angleInitElevation = -250;
        m.add(init, kT0 + 10, false);
        QCOMPARE(m.pitchX100(), -250);
        QCOMPARE(m.pitchSource(), QStringLiteral("Init"));

        // The initiator's -250 is still held for this peer; the responder's 420 takes precedence
        // over it.
        m.add(tagSample(0x0001, 150, 1000, 420), kT0 + 20, false);
        QCOMPARE(m.pitchX100(), 420);
        QCOMPARE(m.pitchSource(), QStringLiteral("Resp")); // the responder's wins while it is held

        m.setAngleSignFlip(true);
        // Elevation 0 leaves 420 held, and the pitch keeps its sign although the flip is now on.
        m.add(tagSample(0x0001, 150, 1000, 0), kT0 + 30, false);
        QCOMPARE(m.pitchX100(), 420); // the gauge flips it, not the model
    }

    void otherRoleClearsThePeers()
    {
        PositionModel m;
        m.add(tagSample(0x0001), kT0, false);
        // roleChanged() speaks of the latest add() alone. Going from None to Tags counts as a
        // change; the second tag sample below leaves the role as it is and turns the answer back
        // to false.
        QVERIFY(m.roleChanged());
        m.add(tagSample(0x0002), kT0 + 10, false);
        QVERIFY(!m.roleChanged());
        QCOMPARE(m.peers().size(), 2);
        QCOMPARE(m.tagsSeen(), 2);

        // A sample from the other device type drops both tags, and also their rows still waiting
        // to be drawn, so takePendingRows() names no peer that peers() has lost. The frame count
        // is kept: two tag samples and this one make 3.
        m.add(anchorSample(0x0b02), kT0 + 20, false);
        QVERIFY(m.roleChanged());
        QCOMPARE(m.role(), uwb::PeerTableRole::Anchors);
        QCOMPARE(m.peers().keys(), QList<quint16>{0x0b02});
        QCOMPARE(m.takePendingRows(), QList<quint16>{0x0b02});
        QCOMPARE(m.snapshot().tagMac, quint16(0x0b01)); // an initiator is itself the tag
        QVERIFY(!m.snapshot().tagsRole);
        QCOMPARE(m.totalFrames(), 3); // the page's counts go on
    }

    void onlineTagsAndTheirExpiry()
    {
        PositionModel m;
        m.add(tagSample(0x0001), kT0, false);
        m.add(tagSample(0x0002), kT0 + 1500, false);
        QCOMPARE(m.snapshot().online, 2);
        m.add(tagSample(0x0002), kT0 + 2001, false);
        QCOMPARE(m.snapshot().online, 1); // 0x0001 is 2001 ms old
        QCOMPARE(m.tagsSeen(), 2);        // but only the refresh forgets it
        // expireTags() forgets the tags that are too old at the given time and returns how many
        // remain.
        QCOMPARE(m.expireTags(kT0 + 2001), 1);
        QCOMPARE(m.tagsSeen(), 1);
        // The limit is inclusive: 0x0002, last heard at kT0 + 2001, still counts exactly
        // kTagOnlineMs later and is gone one millisecond after that.
        QCOMPARE(m.expireTags(kT0 + 2001 + uwb::kTagOnlineMs), 1);
        QCOMPARE(m.expireTags(kT0 + 2002 + uwb::kTagOnlineMs), 0);
    }

    void ratesOverWindowsAndTheirDecay()
    {
        PositionModel m;
        for (int i = 0; i <= 9; ++i)
            m.add(tagSample(0x0001), kT0 + i * 100, false);
        QVERIFY(!m.snapshot().rate); // the window has not closed at 900 ms
        // The sample at 1000 ms closes the window and is counted in it: 11 samples over 1.0 s give
        // 11.0 Hz, for the page and for its single peer.
        m.add(tagSample(0x0001), kT0 + 1000, false);
        QVERIFY(m.snapshot().rate);
        QCOMPARE(m.pageRateHz(), 11.0);
        QCOMPARE(m.peer(0x0001)->rateHz, 11.0);

        const qint64 last = kT0 + 1000;
        // Silence has to exceed kRateSilenceMs; a gap of exactly that length keeps the rate.
        QVERIFY(!m.pageRateSilent(last + uwb::kRateSilenceMs));
        QVERIFY(m.pageRateSilent(last + uwb::kRateSilenceMs + 1));
        QVERIFY(m.decayPeerRates(last + uwb::kRateSilenceMs).isEmpty());
        // The returned list holds the peers whose rate has just dropped to 0, so a caller needs to
        // redraw just those rows. A later call finds the rate at 0 already and returns nothing.
        QCOMPARE(m.decayPeerRates(last + uwb::kRateSilenceMs + 1), QList<quint16>{0x0001});
        QCOMPARE(m.peer(0x0001)->rateHz, 0.0);
        QVERIFY(m.decayPeerRates(kT0 + 5000).isEmpty()); // reported once
    }

    void snapshotOfTheNewestSample()
    {
        PositionModel m;
        m.add(tagSample(0x0002, 120), kT0, true);
        m.add(tagSample(0x0001, 130), kT0 + 10, true);
        m.add(tagSample(0x0002, 140), kT0 + 20, true);
        const uwb::PositionSnapshot &p = m.snapshot();
        QVERIFY(p.sample && p.status && p.playback && p.tagsRole);
        QCOMPARE(p.t, kT0 + 20);
        QCOMPARE(p.peerMac, quint16(0x0002));
        QCOMPARE(p.distanceCm, 140);
        QCOMPARE(p.totalFrames, 3);
        // Taking the list empties it. 0x0002 came twice but is listed once, at the place of its
        // first sample, while its row holds the newer distance of 140.
        QCOMPARE(m.takePendingRows(), (QList<quint16>{0x0002, 0x0001})); // each peer once, first sample first
        QVERIFY(m.takePendingRows().isEmpty());
        QCOMPARE(m.peer(0x0002)->rowDistanceCm, 140);

        // clearStatus() drops the status flag and leaves the sample to be drawn; clearSnapshot()
        // drops the sample too.
        m.clearStatus();
        QVERIFY(!m.snapshot().status && m.snapshot().sample);
        m.clearSnapshot();
        QVERIFY(!m.snapshot().sample);
    }

    void resetForgetsEverything()
    {
        PositionModel m;
        RangingSample bad = tagSample(0x0001);
        bad.crcOk = false;
        m.add(bad, kT0, false);
        m.add(tagSample(0x0001, 150, 1000, 200), kT0, false);
        // The CRC count restarts alone: the one accepted frame stays counted.
        m.resetCrcErrors();
        QCOMPARE(m.crcErrors(), 0);
        QVERIFY(!m.snapshot().errorStats);
        QCOMPARE(m.totalFrames(), 1);

        m.reset();
        QCOMPARE(m.role(), uwb::PeerTableRole::None);
        QCOMPARE(m.totalFrames(), 0);
        QVERIFY(m.peers().isEmpty());
        QCOMPARE(m.tagsSeen(), 0);
        QCOMPARE(m.pitchX100(), uwb::kAngleAbsent);
        // After a reset there is no last sample to measure silence from, so even 100 s later the
        // page rate does not count as silent.
        QVERIFY(!m.pageRateSilent(kT0 + 100000));
        QVERIFY(!m.snapshot().sample);
        QVERIFY(m.takePendingRows().isEmpty());
        m.add(tagSample(0x0001), kT0 + 100000, false);
        // The role went back to None, so the same kind of sample as before the reset is reported
        // as a change again.
        QVERIFY(m.roleChanged());
    }
};

// Runs on a QCoreApplication, which is enough as long as the model needs no GUI class. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPositionModel)
#include "tst_positionmodel.moc"
