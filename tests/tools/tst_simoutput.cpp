// The send queue counts a frame only once its last byte is written, so the exit summary of the
// simulator equals what a reader can have received even when writes are partial.

#include "tools/simoutput.h"

#include <QTest>

using namespace sim;

class TestSimOutput : public QObject
{
    Q_OBJECT

private slots:
    void frameCountedWhenItsLastByteIsWritten()
    {
        OutputQueue q;
        q.append(QByteArray(40, 'r'), OutKind::Ranging);
        q.append(QByteArray(3, 'g'), OutKind::Garbage);
        q.append(QByteArray(140, 'e'), OutKind::Ext);
        QCOMPARE(q.size(), qsizetype(183));

        q.consume(39);
        QCOMPARE(q.sent(OutKind::Ranging), quint64(0));
        q.consume(1);
        QCOMPARE(q.sent(OutKind::Ranging), quint64(1));
        QCOMPARE(q.data()[0], 'g');
        q.consume(100);
        QCOMPARE(q.sent(OutKind::Garbage), quint64(1));
        QCOMPARE(q.sent(OutKind::Ext), quint64(0));
        q.consume(1000); // more than queued: only what is there
        QCOMPARE(q.sent(OutKind::Ext), quint64(1));
        QCOMPARE(q.bytesWritten(), quint64(183));
        QVERIFY(q.isEmpty());
    }

    void bytesStayInOrderAcrossCompaction()
    {
        OutputQueue q;
        QByteArray expected, got;
        for (int i = 0; i < 2000; ++i) {
            const QByteArray frame(1 + i % 50, char('a' + i % 26));
            q.append(frame, OutKind::Ranging);
            expected += frame;
            const qsizetype n = std::min<qsizetype>(q.size(), 7 + i % 60);
            got += QByteArray(q.data(), n);
            q.consume(n);
        }
        got += QByteArray(q.data(), q.size());
        q.consume(q.size());
        QCOMPARE(got, expected);
        QCOMPARE(q.sent(OutKind::Ranging), quint64(2000));
    }

    void emptyAppendIsNothing()
    {
        OutputQueue q;
        q.append(QByteArray(), OutKind::Text);
        q.append(QByteArray("x"), OutKind::Text);
        q.consume(1);
        QCOMPARE(q.sent(OutKind::Text), quint64(1));
    }
};

QTEST_GUILESS_MAIN(TestSimOutput)
#include "tst_simoutput.moc"
