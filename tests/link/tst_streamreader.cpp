/*
 * Feeds byte streams to StreamReader and checks how it splits them into text and frames. Data goes
 * in through append in pieces of any size, and drain calls next until it has nothing more to give;
 * bytes that may still become a frame stay buffered for the following append. Lengths from 8 to
 * 512 make a frame, a frame with a bad CRC is still delivered but flagged, and an impossible
 * length costs one header byte before scanning goes on. The reader's counters and its buffer size
 * are checked along with the items.
 */
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/streamreader.h"

#include <QRandomGenerator>
#include <QTest>

using namespace uwb;

namespace {

// The same counter gives the same bytes each time, so tests call it again to get the expected
// frame. Different counters make neighbouring frames distinguishable.
QByteArray rangingFrame(quint8 counter = 1)
{
    RangingSample s;
    s.frameCount = counter;
    s.distanceCm = 123;
    return encodeRangingFrame(s);
}

// Keeps the items in order and reduces their kinds to a string such as "TF", so one comparison
// checks both count and order.
struct Drained {
    QList<StreamItem> items;
    QString kinds() const
    {
        QString k;
        for (const StreamItem &i : items)
            k += i.kind == StreamItem::Text ? QLatin1Char('T') : QLatin1Char('F');
        return k;
    }
};

// Takes the reader by reference, so what is still incomplete stays in it for the next append.
Drained drain(StreamReader &r)
{
    Drained d;
    StreamItem item;
    while (r.next(item))
        d.items.append(item);
    return d;
}

} // namespace

class TestStreamReader : public QObject
{
    Q_OBJECT

private slots:
    void textThenFrameInOneRead()
    {
        StreamReader r;
        r.append(QByteArray("OK\r\n") + rangingFrame());
        const Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("TF"));
        QCOMPARE(d.items.at(0).bytes, QByteArray("OK\r\n"));
        QCOMPARE(d.items.at(1).bytes, rangingFrame());
        QCOMPARE(d.items.at(1).command, quint8(0x01));
        QVERIFY(d.items.at(1).crcOk);
        QCOMPARE(r.bufferedBytes(), 0);
        QCOMPARE(r.framesCut(), quint64(1));
    }

    // A final A5 may be the first half of a header, so it must not go out as text. The six bytes
    // before it are released at once.
    void loneTrailingHeaderByteHeldBack()
    {
        StreamReader r;
        const QByteArray frame = rangingFrame();
        r.append(QByteArray("hello ") + frame.left(1));
        Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("T"));
        QCOMPARE(d.items.at(0).bytes, QByteArray("hello "));
        QCOMPARE(r.bufferedBytes(), 1);
        r.append(frame.mid(1));
        d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("F"));
        QCOMPARE(d.items.at(0).bytes, frame);
        QCOMPARE(r.bufferedBytes(), 0);
    }

    // 7 and 513 lie just outside the accepted range on either side.
    void badLengthDropsOneByte_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("600") << 600;
        QTest::newRow("7") << 7;
        QTest::newRow("513") << 513;
    }
    void badLengthDropsOneByte()
    {
        QFETCH(int, length);
        StreamReader r;
        QByteArray bad = QByteArray::fromHex("A55A");
        // The length goes in low byte first: 600 is 0x0258, so the bytes are 58 02.
        bad.append(char(length & 0xFF)).append(char(length >> 8)).append("junk text");
        r.append(bad + rangingFrame());
        const Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("TF"));
        QCOMPARE(d.items.at(0).bytes, bad.mid(1)); // from the 5A up to the next header
        // One resync for the single bad header. The intact frame behind it must be found although
        // the false length would have reached past it.
        QCOMPARE(r.lengthResyncs(), quint64(1));
        QCOMPARE(r.framesCut(), quint64(1));
    }

    void boundaryLengthsAreFrames_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("8") << 8;
        QTest::newRow("512") << 512;
        QTest::newRow("39-byte ranging") << 39;
    }
    void boundaryLengthsAreFrames()
    {
        QFETCH(int, length);
        // A frame adds 7 bytes to its payload: 2 header, 2 length, 1 command and 2 CRC. A total of
        // 512 thus needs 505 payload bytes.
        QByteArray f = buildFrame(0x01, QByteArray(length - 7, '\x11'));
        StreamReader r;
        r.append(f);
        const Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("F"));
        QCOMPARE(d.items.at(0).bytes.size(), length);
        QCOMPARE(d.items.at(0).command, quint8(0x01));
    }

    void badCrcCounted()
    {
        QByteArray f = rangingFrame();
        // Flips one payload bit and leaves header and length alone, so the frame is still cut at
        // the right place and the next one is unaffected.
        f[20] = char(f.at(20) ^ 0x40);
        StreamReader r;
        r.append(f + rangingFrame(2));
        const Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("FF"));
        QVERIFY(!d.items.at(0).crcOk);
        QCOMPARE(d.items.at(0).receivedCrc, storedCrc(f));
        QCOMPARE(d.items.at(0).computedCrc, computedCrc(f));
        QVERIFY(d.items.at(1).crcOk);
        QCOMPARE(r.badCrcFrames(), quint64(1));
        // The damaged frame counts here as well; the bad CRC counter is a subset, not a separate
        // total.
        QCOMPARE(r.framesCut(), quint64(2));
    }

    void frameSplitByteByByte()
    {
        const QByteArray stream = QByteArray("boot\r\n") + rangingFrame(1) + rangingFrame(2);
        StreamReader r;
        Drained all;
        for (char c : stream) {
            // The reader has to copy the byte, because c is a loop variable that is gone before
            // the frame is complete.
            r.append(&c, 1);
            all.items.append(drain(r).items);
            // The longest frame has 512 bytes and is cut as soon as its last one arrives, so fewer
            // than 512 remain after each drain.
            QVERIFY(r.bufferedBytes() < 512);
        }
        // Text arrives piecewise; frames arrive whole.
        QStringList frames;
        QByteArray text;
        for (const StreamItem &i : all.items) {
            if (i.kind == StreamItem::Frame)
                frames << QString::fromLatin1(i.bytes.toHex());
            else
                text += i.bytes;
        }
        QCOMPARE(text, QByteArray("boot\r\n"));
        QCOMPARE(frames, QStringList({QString::fromLatin1(rangingFrame(1).toHex()),
                                      QString::fromLatin1(rangingFrame(2).toHex())}));
    }

    // Framing does not depend on knowing the command; the frame is handed on with its number.
    void unknownCommandIsAFrame()
    {
        StreamReader r;
        r.append(buildFrame(0x85, QByteArray(10, '\0')));
        const Drained d = drain(r);
        QCOMPARE(d.kinds(), QStringLiteral("F"));
        QCOMPARE(d.items.at(0).command, quint8(0x85));
        QVERIFY(d.items.at(0).crcOk);
    }

    void partialFrameWaits()
    {
        StreamReader r;
        const QByteArray f = rangingFrame();
        // Twenty bytes include the header and the length, so the reader knows how much is missing
        // and waits without giving out any of it.
        r.append(f.left(20));
        QVERIFY(drain(r).items.isEmpty());
        QCOMPARE(r.bufferedBytes(), 20);
        r.append(f.mid(20));
        QCOMPARE(drain(r).kinds(), QStringLiteral("F"));
    }

    void clearResetsCounters()
    {
        StreamReader r;
        // One whole frame and a bare header leave both the frame counter and the buffer non-zero,
        // so clear has something to reset.
        r.append(rangingFrame() + QByteArray::fromHex("A55A"));
        drain(r);
        r.clear();
        QCOMPARE(r.framesCut(), quint64(0));
        QCOMPARE(r.bufferedBytes(), 0);
    }

    // The limit has to hold for many small reads and for a single one of 1048576 bytes alike.
    void garbageKeepsBufferBounded_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("4 KiB reads") << 4096;
        QTest::newRow("one 1 MiB read") << (1 << 20);
    }
    void garbageKeepsBufferBounded()
    {
        QFETCH(int, chunk);
        QByteArray garbage(1 << 20, '\0');
        // A fixed seed yields the same bytes on each run, so a failure can be repeated.
        QRandomGenerator gen(42);
        for (int i = 0; i < garbage.size(); ++i) {
            garbage[i] = char(gen.bounded(256));
            // Plants a header about every 997 bytes. The bound keeps the second byte inside the
            // array, and the increment below steps over it so that it is not overwritten. Of the
            // 65536 possible lengths 505 are valid, under one percent.
            if (i % 997 == 0 && i + 1 < garbage.size()) { // plenty of headers, most with bad lengths
                garbage[i] = char(0xA5);
                garbage[++i] = char(0x5A);
            }
        }
        StreamReader r;
        qsizetype consumed = 0;
        for (int off = 0; off < garbage.size(); off += chunk) {
            r.append(garbage.mid(off, chunk));
            const Drained d = drain(r);
            for (const StreamItem &i : d.items)
                consumed += i.bytes.size();
            QVERIFY(r.bufferedBytes() < 512);
        }
        // Every byte is handed out as text or frame, dropped as a bad header byte, or still buffered.
        QCOMPARE(consumed + qsizetype(r.lengthResyncs()) + r.bufferedBytes(), garbage.size());
        r.append(rangingFrame(9));
        // Whatever partial frame the garbage left, a good frame is found again eventually.
        for (int i = 0; i < 3; ++i)
            r.append(rangingFrame(9));
        // One intact copy is enough, since a frame begun in the garbage may take the first ones as
        // its own payload.
        bool found = false;
        for (const StreamItem &i : drain(r).items)
            found = found || (i.kind == StreamItem::Frame && i.bytes == rangingFrame(9));
        QVERIFY(found);
    }
};

QTEST_GUILESS_MAIN(TestStreamReader)
#include "tst_streamreader.moc"
