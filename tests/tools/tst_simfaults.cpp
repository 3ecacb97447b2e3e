// Fault injection does what it says and no more: damaged frames are damaged the named way,
// noise cannot fake a header, split writes lose and reorder nothing.

#include "tools/simfaults.h"

#include "link/frame.h"
#include "link/bytes.h"

#include <QTest>

using namespace sim;

// Each test sets up one kind of fault in FaultSettings and calls the injector many times with a
// fixed seed, so the random counts are the same on every run and the ranges below cannot fail by
// chance.
class TestSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void damageIsTheNamedKind()
    {
        FaultSettings s;
        s.badCrcShare = 0.3;
        s.badLengthShare = 0.3;
        QRandomGenerator rng(2);
        FaultInjector f(s, rng);
        const QByteArray good = uwb::buildFrame(0x01, QByteArray(33, '\x11'));
        int crc = 0, length = 0, none = 0;
        // CRC damage is drawn first. Of 3000 frames about 900 get it, about 630 of the other 2100
        // get a bad length, and about 1470 stay whole.
        for (int i = 0; i < 3000; ++i) {
            // damage() changes the frame in place, so each round starts from a new copy.
            QByteArray frame = good;
            switch (f.damage(frame)) {
            case FaultInjector::Damage::BadCrc:
                ++crc;
                QVERIFY(!uwb::frameCrcOk(frame));
                // Only the two CRC bytes may differ; the content has to arrive unchanged.
                QCOMPARE(frame.left(frame.size() - 2), good.left(good.size() - 2));
                break;
            case FaultInjector::Damage::BadLength:
                ++length;
                QVERIFY(!uwb::isValidFrameLength(uwb::readU16(frame, uwb::kLengthOffset)));
                break;
            case FaultInjector::Damage::None:
                ++none;
                QCOMPARE(frame, good);
                break;
            }
        }
        QCOMPARE(quint64(crc), f.badCrcFrames());
        QCOMPARE(quint64(length), f.badLengthFrames());
        QVERIFY(crc > 700 && crc < 1100);     // 30 %
        QVERIFY(length > 450 && length < 800); // 30 % of the other 70 %
        QVERIFY(none > 1200);
    }

    void noDamageWithoutRequest()
    {
        QRandomGenerator rng(1);
        FaultInjector f(FaultSettings(), rng);
        QByteArray frame = uwb::getConfigRequest();
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(int(f.damage(frame)), int(FaultInjector::Damage::None));
            QVERIFY(f.garbage().isEmpty());
            QVERIFY(!f.dropAnswer());
        }
        // Without split the whole queue goes out as one piece.
        QCOMPARE(f.writePieces(500), QVector<qsizetype>{500});
    }

    void garbageNeverHoldsAHeaderByte()
    {
        FaultSettings s;
        s.garbageShare = 1.0;
        QRandomGenerator rng(4);
        FaultInjector f(s, rng);
        QSet<int> seen;
        for (int i = 0; i < 5000; ++i) {
            const QByteArray noise = f.garbage();
            QVERIFY(noise.size() >= 1 && noise.size() <= 16);
            QVERIFY(!noise.contains(char(uwb::kHeader0)));
            for (char c : noise)
                seen.insert(quint8(c));
        }
        // 256 byte values less the header byte. This rules out noise that avoids the header by
        // using only a few values.
        QCOMPARE(seen.size(), 255); // every other byte value does occur
    }

    void splitWritesCoverTheQueueInOrder()
    {
        FaultSettings s;
        s.split = true;
        QRandomGenerator rng(6);
        FaultInjector f(s, rng);
        for (qsizetype pending : {qsizetype(1), qsizetype(2), qsizetype(40), qsizetype(5000)}) {
            for (int round = 0; round < 200; ++round) {
                const QVector<qsizetype> pieces = f.writePieces(pending);
                qsizetype sum = 0;
                for (qsizetype p : pieces) {
                    QVERIFY(p > 0);
                    sum += p;
                }
                // A single byte has to go out at once, or the queue would never empty. With 2
                // pending exactly 1 is written.
                if (pending == 1)
                    QCOMPARE(sum, qsizetype(1));
                else
                    QVERIFY(sum >= 1 && sum < pending); // a random tail waits for the next tick
            }
        }
        // Repeated ticks always drain a queue that no longer grows.
        qsizetype left = 300;
        int ticks = 0;
        // Each tick writes at least one byte, so the queue shrinks every time. The limit of 100
        // ticks ends the loop if it does not.
        while (left > 0 && ticks < 100) {
            // writePieces(left) is evaluated once, before the first pass, so lowering left inside
            // the loop does not change the pieces being walked.
            for (qsizetype p : f.writePieces(left))
                left -= p;
            ++ticks;
        }
        QCOMPARE(left, qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
