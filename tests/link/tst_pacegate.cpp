// The pace of the serial link's reads and hand-overs: a step may be taken again only once the
// interval since the last one has passed.
#include "link/pacegate.h"

#include <QTest>

class TestPaceGate : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTheRestOfTheInterval_data()
    {
        QTest::addColumn<qint64>("takenMs");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("wait");
        QTest::newRow("just taken") << qint64(1000) << qint64(1000) << 30;
        QTest::newRow("part of the interval gone") << qint64(1000) << qint64(1012) << 18;
        QTest::newRow("one millisecond left") << qint64(1000) << qint64(1029) << 1;
        QTest::newRow("interval up") << qint64(1000) << qint64(1030) << 0;
        QTest::newRow("long ago") << qint64(1000) << qint64(99000) << 0;
        QTest::newRow("clock went back") << qint64(1000) << qint64(990) << 0;
        QTest::newRow("negative times") << qint64(-50) << qint64(-40) << 20;
    }

    void waitsForTheRestOfTheInterval()
    {
        QFETCH(qint64, takenMs);
        QFETCH(qint64, nowMs);
        QFETCH(int, wait);
        uwb::PaceGate gate(30);
        gate.taken(takenMs);
        QCOMPARE(gate.waitMs(nowMs), wait);
    }

    void firstStepIsNeverHeld()
    {
        const uwb::PaceGate gate(5);
        QCOMPARE(gate.waitMs(0), 0);
        QCOMPARE(gate.waitMs(-123456), 0);
        QCOMPARE(gate.intervalMs(), 5);
    }

    void aSteadyStepFollowsTheLastOneTaken()
    {
        // Steps every 20 ms against a 30 ms interval: every other one waits 10 ms, and a step
        // taken late moves the next allowed time with it.
        uwb::PaceGate gate(30);
        gate.taken(0);
        QCOMPARE(gate.waitMs(20), 10);
        QCOMPARE(gate.waitMs(40), 0);
        gate.taken(40);
        QCOMPARE(gate.waitMs(60), 10);
        gate.taken(75);
        QCOMPARE(gate.waitMs(100), 5);
        QCOMPARE(gate.waitMs(105), 0);
    }
};

QTEST_GUILESS_MAIN(TestPaceGate)
#include "tst_pacegate.moc"
