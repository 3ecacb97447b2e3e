// How the serial link reads a pseudo-terminal: a slow line is read as each frame comes, a burst
// is gathered into few reads, and either way every frame reaches the display in order. The link
// runs on the test's thread with its pace clock held by the test.
#include "serialtestsupport.h"

#include "link/seriallink.h"

#include <QSignalSpy>

#include <vector>

using namespace serialtest;

class TestSerialReadPace : public QObject
{
    Q_OBJECT

private:
    struct Line
    {
        QTemporaryDir logDir;
        Pty pty;
        uwb::SerialLink link{QString()};
        qint64 paceMs = 1000;
        std::vector<int> counts; // frame counters of the samples handed over, in order

        Line()
        {
            link.setLogApplicationDirectory(logDir.path());
            link.setPaceClock([this] { return paceMs; });
        }
        bool open()
        {
            uwb::SerialSettings settings;
            settings.portName = pty.slavePath();
            return pty.isValid() && link.open(settings);
        }
        void take()
        {
            for (const uwb::LinkEvent &e : link.takeEvents()) {
                if (e.kind == uwb::LinkEvent::Sample)
                    counts.push_back(e.sample.frameCount);
            }
        }
        bool write(int count)
        {
            RangingValues v;
            v.frameCount = quint8(count);
            return pty.write(rangingFrame(v));
        }
        static std::vector<int> sequence(int from, int to)
        {
            std::vector<int> s;
            for (int n = from; n < to; ++n)
                s.push_back(n);
            return s;
        }
    };

private slots:
    void slowLineIsReadAsEachFrameComes()
    {
        Line line;
        QVERIFY(line.open());
        QSignalSpy batches(&line.link, &uwb::SerialLink::batchReady);
        const int frames = 12;
        for (int n = 0; n < frames; ++n) {
            // Longer apart than both the gather and the hand-over interval.
            line.paceMs += 40;
            QVERIFY(line.write(n));
            QTRY_VERIFY((line.take(), line.counts.size() == size_t(n + 1)));
        }
        QVERIFY(line.counts == Line::sequence(0, frames));
        // One read per frame, none of them waiting; the first batch also holds the open's lines.
        QCOMPARE(line.link.readCounts().atOnce, quint64(frames));
        QCOMPARE(line.link.readCounts().gathered, quint64(0));
        QCOMPARE(batches.count(), frames);
    }

    void burstIsGatheredIntoFewReads()
    {
        Line line;
        QVERIFY(line.open());
        QVERIFY(line.write(0));
        QTRY_VERIFY((line.take(), line.counts.size() == 1));
        QCOMPARE(line.link.readCounts().atOnce, quint64(1));
        // The pace clock stands still: everything that follows comes within the gather interval
        // of the first read, written frame by frame before the link looks again.
        const int burst = 40;
        for (int n = 1; n <= burst; ++n)
            QVERIFY(line.write(n));
        QTRY_VERIFY((line.take(), line.counts.size() == size_t(burst + 1)));
        QVERIFY(line.counts == Line::sequence(0, burst + 1));
        const uwb::SerialLink::ReadCounts reads = line.link.readCounts();
        QCOMPARE(reads.atOnce, quint64(1));
        QVERIFY(reads.gathered >= 1);
        QVERIFY2(reads.gathered <= quint64(burst / 8), qPrintable(QString::number(reads.gathered)));
    }

    void partOfAFrameWaitsForTheRest()
    {
        // A frame split across reads, the second part long after the first, is cut once whole.
        Line line;
        QVERIFY(line.open());
        RangingValues v;
        v.frameCount = 77;
        const QByteArray frame = rangingFrame(v);
        QVERIFY(line.pty.write(frame.left(13)));
        QTRY_COMPARE(line.link.readCounts().atOnce, quint64(1));
        line.take();
        QVERIFY(line.counts.empty());
        line.paceMs += 100;
        QVERIFY(line.pty.write(frame.mid(13)));
        QTRY_VERIFY((line.take(), line.counts.size() == 1));
        QCOMPARE(line.counts.front(), 77);
        QCOMPARE(line.link.readCounts().atOnce, quint64(2));
    }
};

QTEST_GUILESS_MAIN(TestSerialReadPace)
#include "tst_serialreadpace.moc"
