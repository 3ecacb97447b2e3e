// Frame pacing: the count of frames handed out follows the clock exactly on average, whatever
// the tick jitter; a stalled loop loses frames instead of bursting them out later.

#include "tools/simscheduler.h"

#include <QRandomGenerator>
#include <QTest>

using namespace sim;

class TestSimScheduler : public QObject
{
    Q_OBJECT

private slots:
    void countFollowsTheClock_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("50 Hz") << 50.0;
        QTest::newRow("333 Hz") << 333.0;
        QTest::newRow("1152 Hz") << 1152.0;
        QTest::newRow("2304 Hz") << 2304.0;
        QTest::newRow("0.5 Hz") << 0.5;
    }
    void countFollowsTheClock()
    {
        QFETCH(double, rate);
        FrameScheduler s(rate);
        QRandomGenerator jitter(9);
        qint64 now = 0;
        quint64 total = 0;
        const qint64 end = 20'000'000'000; // 20 s of ticks 1...9 ms apart
        while (now < end) {
            now = std::min(end, now + 1'000'000 * (1 + jitter.bounded(9)));
            const int due = s.takeDue(now);
            QVERIFY(due >= 0);
            // A tick never carries more than the frames of its own interval plus one.
            QVERIFY(due <= int(rate * 0.009) + 1);
            total += quint64(due);
        }
        QCOMPARE(total, quint64(std::floor(20.0 * rate)));
        QCOMPARE(s.taken(), total);
        QCOMPARE(s.skipped(), quint64(0));
    }

    void stallLosesFramesInsteadOfBursting()
    {
        FrameScheduler s(100);
        QCOMPARE(s.takeDue(1'000'000'000), 26); // a quarter second's worth plus one, then forgotten
        QCOMPARE(s.skipped(), quint64(100 - 26));
        // The schedule starts again from the stall: the next second brings 100 frames.
        QCOMPARE(s.takeDue(1'005'000'000), 0);
        int next = 0;
        for (qint64 t = 1'010'000'000; t <= 2'000'000'000; t += 10'000'000)
            next += s.takeDue(t);
        QCOMPARE(next, 100); // the one due at exactly 2 s comes with the tick at 2 s
    }

    void idleTimeIsNotCountedAsSkipped()
    {
        FrameScheduler s(50);
        s.rebase(5'000'000'000, false);
        QCOMPARE(s.skipped(), quint64(0));
        QCOMPARE(s.takeDue(5'000'000'000), 0);
        QCOMPARE(s.takeDue(6'000'000'000), 14); // one second after restart: 50, capped at a quarter second plus one
        // Frame times restart at the rebase point.
        FrameScheduler t(50);
        t.rebase(3'000'000'000, false);
        QCOMPARE(t.scheduledNs(0), qint64(3'000'000'000));
        QCOMPARE(t.scheduledNs(5), qint64(3'100'000'000));
    }
};

QTEST_GUILESS_MAIN(TestSimScheduler)
#include "tst_simscheduler.moc"
