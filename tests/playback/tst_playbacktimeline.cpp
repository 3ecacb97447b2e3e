// The replay timeline against a clock the test moves: frame spacing at each speed, pauses and speed
// changes that lose no time, late timers that do not add up, seek reaches, steps and the slider.

#include "playback/playbacktimeline.h"

#include <QTest>

using uwb::PlaybackTimeline;

namespace {

// Builds frames a fixed base time apart from their relative times, so timeMs and relMs differ by
// the same amount in each frame. The sample is left at its defaults, because the timeline tests
// look at times and indexes alone.
QList<uwb::PlaybackFrame> framesAt(const QList<qint64> &relMs)
{
    QList<uwb::PlaybackFrame> frames;
    for (const qint64 t : relMs) {
        uwb::PlaybackFrame f;
        f.timeMs = 1714560000000 + t;
        f.relMs = t;
        frames.append(f);
    }
    return frames;
}

// Drives the timeline as the controller's single-shot timer does, on a clock in ms.
struct Replay {
    qint64 nowNs = 0;
    PlaybackTimeline timeline;
    QList<qint64> emittedAtMs; // per frame, -1 until emitted
    qint64 lateMs = 0;         // how late every timer fires

    explicit Replay(const QList<qint64> &relMs, double speed = 1.0)
    {
        // The clock lambda holds this, so a Replay has to stay where it was constructed; in a copy
        // the clock would still read nowNs of the first object.
        timeline.setClock([this] { return nowNs; });
        timeline.setFrames(framesAt(relMs));
        timeline.setSpeed(speed);
        emittedAtMs = QList<qint64>(relMs.size(), -1);
        // The seek hands back the range first to end (end excluded) that counts as shown at once.
        // Those frames are marked as emitted at time 0, which is why the expected lists start with
        // 0 and why runUntil never has to emit frame 0.
        const PlaybackTimeline::Rebuild r = timeline.seek(0);
        for (int i = r.first; i < r.end; ++i)
            emittedAtMs[i] = now();
    }
    qint64 now() const { return nowNs / 1000000; }
    // Sets the clock without firing any timer, so a test can also use it to let a due timer go
    // unserved.
    void advanceTo(qint64 ms) { nowNs = ms * 1000000; }

    // Fires timers until `untilMs` or until no frame is left.
    void runUntil(qint64 untilMs)
    {
        while (timeline.isPlaying()) {
            const qint64 delay = timeline.delayToNextMs();
            // A negative delay means no frame is left to wait for; 0 means one is due now and
            // still has to be taken.
            if (delay < 0)
                break;
            const qint64 fire = now() + delay + lateMs;
            // A timer due after untilMs is dropped, not remembered. The next runUntil asks for the
            // delay again, so a pause or speed change made in between takes effect.
            if (fire > untilMs)
                break;
            advanceTo(fire);
            // nextIndex has to be read before takeDue moves it on; from and to then bound the
            // frames this one timer emitted, which may be several.
            const int from = timeline.nextIndex();
            const int to = timeline.takeDue(1 << 30);
            for (int i = from; i < to; ++i) {
                // On failure this macro returns from runUntil only: the test is marked as failed,
                // but the calling slot carries on.
                QVERIFY2(emittedAtMs[i] < 0, "a frame emitted twice");
                emittedAtMs[i] = now();
            }
        }
        // The max keeps the clock from running backwards when it already stands past untilMs.
        advanceTo(std::max(now(), untilMs));
    }
};

} // namespace

// Each slot builds its own Replay, so no playback state passes from one test or data row to the
// next.
class TestPlaybackTimeline : public QObject
{
    Q_OBJECT

private slots:
    void spacingFollowsTheSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QList<qint64>>("emitted");
        QTest::newRow("1x") << 1.0 << QList<qint64>{0, 1000, 3000};
        QTest::newRow("2x") << 2.0 << QList<qint64>{0, 500, 1500};
        QTest::newRow("0.25x") << 0.25 << QList<qint64>{0, 4000, 12000};
        QTest::newRow("10x") << 10.0 << QList<qint64>{0, 100, 300};
    }
    void spacingFollowsTheSpeed()
    {
        QFETCH(double, speed);
        QFETCH(QList<qint64>, emitted);
        Replay replay({0, 1000, 3000}, speed);
        replay.timeline.start();
        replay.runUntil(100000);
        QCOMPARE(replay.emittedAtMs, emitted);
    }

    // At 2x, 200 ms of clock play 400 ms of recording. The pause until 5000 adds nothing, and the
    // 600 ms left take 300 ms at 2x, so frame 1 is due at 5300.
    void pauseAndResumeLoseNoTime()
    {
        Replay replay({0, 1000}, 2.0);
        replay.timeline.start();
        replay.runUntil(200);
        replay.timeline.pause();
        QCOMPARE(replay.timeline.currentPositionMs(), 400);
        replay.advanceTo(5000); // paused: the position stays
        QCOMPARE(replay.timeline.currentPositionMs(), 400);
        replay.timeline.start();
        replay.runUntil(100000);
        QCOMPARE(replay.emittedAtMs.at(1), 5000 + 300);
    }

    void speedChangeMidWaitRecomputesTheRest()
    {
        Replay replay({0, 1000}, 2.0);
        replay.timeline.start();
        replay.runUntil(200); // 400 ms of the recording played
        // The 400 ms already played must be kept at the old speed. Applying 0.5x to the whole 200
        // ms would put the position at 100. From 400, the remaining 600 ms take 1200 ms at 0.5x.
        replay.timeline.setSpeed(0.5);
        QCOMPARE(replay.timeline.currentPositionMs(), 400);
        replay.runUntil(100000);
        QCOMPARE(replay.emittedAtMs.at(1), 200 + 1200);
    }

    // Each timer fires 3 ms late; the frames stay on the recording's time instead of drifting by
    // 3 ms per frame.
    void lateTimersDoNotAddUp()
    {
        QList<qint64> rel;
        for (int i = 0; i < 1000; ++i)
            rel << i * 10;
        Replay replay(rel, 1.0);
        // With delays measured from the last firing, frame 999 would come about 3 s late. Measured
        // from the recording's time, frame 1 fires at 13, the next delay is 7 instead of 10, and
        // frame 2 fires at 23.
        replay.lateMs = 3;
        replay.timeline.start();
        replay.runUntil(1000000);
        for (int i = 1; i < rel.size(); ++i) {
            QVERIFY2(replay.emittedAtMs.at(i) >= rel.at(i) && replay.emittedAtMs.at(i) <= rel.at(i) + 3,
                     qPrintable(QStringLiteral("frame %1 at %2").arg(i).arg(replay.emittedAtMs.at(i))));
        }
    }

    void positionNeverPassesTheFrameWaitedFor()
    {
        Replay replay({0, 1000, 2000});
        replay.timeline.start();
        // The clock alone would give 1600, but frame 1 at 1000 has not been taken, so the position
        // is held at 1000 and the delay is 0, not negative. Pausing and resuming must not skip
        // that frame: it is emitted at 1600.
        replay.advanceTo(1600); // the timer has not fired yet
        QCOMPARE(replay.timeline.currentPositionMs(), 1000);
        QCOMPARE(replay.timeline.delayToNextMs(), 0);
        replay.timeline.pause();
        QCOMPARE(replay.timeline.nextIndex(), 1); // frame 1 still to come
        replay.timeline.start();
        replay.runUntil(1600);
        QCOMPARE(replay.emittedAtMs.at(1), 1600);
    }

    void seekReaches_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("positionFirst");
        QTest::addColumn<int>("end");
        QTest::addColumn<qint64>("position");
        // One frame per second for twelve minutes.
        QTest::newRow("10 min: curves from minute 5, position page the last 5 s")
            << qint64(600000) << 300 << 595 << 601 << qint64(600000);
        // Both reaches start at the first frame not older than their limit: 600500 - 300000 =
        // 300500 gives frame 301, and 600500 - 5000 = 595500 gives 596. The end is one past the
        // last frame at or before the target, frame 600.
        QTest::newRow("between frames") << qint64(600500) << 301 << 596 << 601 << qint64(600500);
        QTest::newRow("start") << qint64(0) << 0 << 0 << 1 << qint64(0);
        QTest::newRow("3 s: position reach starts at 0") << qint64(3000) << 0 << 0 << 4 << qint64(3000);
        QTest::newRow("before the start is clamped") << qint64(-50) << 0 << 0 << 1 << qint64(0);
        // The target is clamped to 720000 before the reaches are taken, so they start at 420 and
        // 715, and end is the frame count, 721.
        QTest::newRow("past the end is clamped") << qint64(10000000) << 420 << 715 << 721 << qint64(720000);
    }
    void seekReaches()
    {
        QFETCH(qint64, target);
        QFETCH(int, first);
        QFETCH(int, positionFirst);
        QFETCH(int, end);
        QFETCH(qint64, position);
        QList<qint64> rel;
        // The bound is inclusive, giving 721 frames in which index i lies at second i, so the
        // expected indexes can be read as seconds.
        for (int i = 0; i <= 720; ++i)
            rel << i * 1000;
        Replay replay(rel);
        const PlaybackTimeline::Rebuild r = replay.timeline.seek(target);
        QCOMPARE(r.first, first);
        QCOMPARE(r.positionFirst, positionFirst);
        QCOMPARE(r.end, end);
        QCOMPARE(replay.timeline.nextIndex(), end);
        QCOMPARE(replay.timeline.currentPositionMs(), position);
    }

    void steps()
    {
        Replay replay({0, 100, 200});
        PlaybackTimeline &t = replay.timeline;
        // The step methods only return target times; the position changes when the test seeks.
        // After this seek frame 1 is the last one shown, so the neighbours are 0 and 200.
        t.seek(100);
        QCOMPARE(t.stepBackwardTargetMs(), 0);   // the frame before the one last shown
        QCOMPARE(t.stepForwardTargetMs(), 200);
        t.seek(0);
        QCOMPARE(t.stepBackwardTargetMs(), 0);   // at the first frame it stays there
        t.seek(200);
        QCOMPARE(t.stepForwardTargetMs(), 200);  // at the last frame: the duration
        QVERIFY(t.isAtEnd());
    }

    // With a duration of 0 the slider mapping has nothing to divide by, and both directions must
    // still return 0.
    void oneFrameRecording()
    {
        Replay replay({0});
        PlaybackTimeline &t = replay.timeline;
        QCOMPARE(t.durationMs(), 0);
        QVERIFY(t.isAtEnd());
        t.start();
        QCOMPARE(t.delayToNextMs(), -1);
        QCOMPARE(t.sliderValueFor(0), 0);
        QCOMPARE(t.positionForSlider(100000), 0);
    }

    void sliderMapping_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("slider");
        QTest::addColumn<qint64>("back"); // position for that slider value
        QTest::newRow("middle") << qint64(1000) << qint64(500) << 50000 << qint64(500);
        QTest::newRow("below 0") << qint64(1000) << qint64(-1) << 0 << qint64(0);
        QTest::newRow("past the end") << qint64(1000) << qint64(2000) << 100000 << qint64(1000);
        // Both directions round down: 1 * 100000 / 3 gives 33333, and 33333 * 3 / 100000 gives 0,
        // so a round trip may land before the start position.
        QTest::newRow("integer division") << qint64(3) << qint64(1) << 33333 << qint64(0);
        QTest::newRow("an hour") << qint64(3600000) << qint64(1234567) << 34293 << qint64(1234548);
        // The duration fits in qint64, but position * 100000 does not, so the mapping cannot
        // simply multiply first in 64 bits.
        QTest::newRow("no overflow on huge spans")
            << qint64(9000000000000000000) << qint64(4500000000000000000) << 50000 << qint64(4500000000000000000);
    }
    void sliderMapping()
    {
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(int, slider);
        QFETCH(qint64, back);
        Replay replay({0, duration});
        QCOMPARE(replay.timeline.sliderValueFor(position), slider);
        QCOMPARE(replay.timeline.positionForSlider(slider), back);
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00.000";
        QTest::newRow("minute") << qint64(61001) << "01:01.001";
        QTest::newRow("just under an hour") << qint64(3599999) << "59:59.999";
        // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. The hour field appears only from one hour on and
        // is not padded, while the minutes after it keep two digits.
        QTest::newRow("hours") << qint64(3723004) << "1:02:03.004";
        QTest::newRow("long") << qint64(36000000) << "10:00:00.000";
        QTest::newRow("negative") << qint64(-5) << "00:00.000";
    }
    void timeTexts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(uwb::formatPlaybackTime(ms), text);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it;
// without that the meta-object is missing at link time.
QTEST_MAIN(TestPlaybackTimeline)
#include "tst_playbacktimeline.moc"
