// The bounded queue between the hub's thread and an output's thread.

#include "output/samplequeue.h"

#include <QTest>
#include <QThread>

using namespace uwb;

namespace {
HubSample numbered(int n)
{
    HubSample s;
    s.receivedMs = n;
    return s;
}
} // namespace

class TestSampleQueue : public QObject
{
    Q_OBJECT

private slots:
    void fullQueueDropsTheOldest_data();
    void fullQueueDropsTheOldest();
    void takingSkipsWhatWasDroppedMeanwhile();
    void pushFromAnotherThreadWakesTheWaiter();
};

void TestSampleQueue::fullQueueDropsTheOldest_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("pushed");
    QTest::addColumn<int>("dropped");

    QTest::newRow("below") << 10 << 9 << 0;
    QTest::newRow("exactly full") << 10 << 10 << 0;
    QTest::newRow("over") << 10 << 25 << 15;
    QTest::newRow("the output's own size") << kOutputQueueCapacity << kOutputQueueCapacity + 3 << 3;
}

void TestSampleQueue::fullQueueDropsTheOldest()
{
    QFETCH(int, capacity);
    QFETCH(int, pushed);
    QFETCH(int, dropped);
    SampleQueue q(capacity);
    for (int i = 0; i < pushed; ++i)
        q.push(numbered(i));
    QCOMPARE(q.dropped(), quint64(dropped));
    QCOMPARE(q.size(), pushed - dropped);
    std::vector<SampleQueue::Entry> head;
    q.peek(head, 1);
    QCOMPARE(head.front().sample.receivedMs, qint64(dropped)); // the newest are kept
}

void TestSampleQueue::takingSkipsWhatWasDroppedMeanwhile()
{
    SampleQueue q(4);
    for (int i = 0; i < 4; ++i)
        q.push(numbered(i));
    std::vector<SampleQueue::Entry> taken;
    q.peek(taken, 2);             // 0 and 1 on their way out...
    q.push(numbered(4));
    q.push(numbered(5));          // ...while 0 and 1 are dropped for 4 and 5
    q.popThrough(taken.back().sequence);
    QCOMPARE(q.size(), 4);        // 2, 3, 4, 5 stay: nothing newer is taken by mistake
    std::vector<SampleQueue::Entry> rest;
    q.peek(rest, 10);
    QCOMPARE(rest.front().sample.receivedMs, qint64(2));
    QCOMPARE(rest.back().sample.receivedMs, qint64(5));
}

void TestSampleQueue::pushFromAnotherThreadWakesTheWaiter()
{
    SampleQueue q;
    QScopedPointer<QThread> pusher(QThread::create(&SampleQueue::push, &q, numbered(7)));
    pusher->start();
    QVERIFY(q.waitForSamples(10000));
    pusher->wait();
    QCOMPARE(q.size(), 1);
}

QTEST_GUILESS_MAIN(TestSampleQueue)
#include "tst_samplequeue.moc"
