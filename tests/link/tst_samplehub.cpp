// The sample hub: what each sample is good for, decided once; direct subscribers on the
// publishing thread at once, queued ones on the hub's thread with the hand-over; modules, replayed
// samples and ends of subscriptions.

#include "link/samplehub.h"
#include "link/rangingsampleargs.h"

#include <QSignalSpy>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace {
uwb::RangingSample sampleOf(quint8 deviceType, qint32 distanceCm, quint16 errorCode, bool crcOk, quint8 count = 1)
{
    return uwb::rangingSampleOf(0x01, deviceType, 0x00a1, 0x0b01, 9, distanceCm, errorCode, 1000, 200, 3000, 400,
                                -4530, count, crcOk);
}
} // namespace

class TestSampleHub : public QObject
{
    Q_OBJECT

private slots:
    void usesAreDecidedOnce_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("toPosition");
        QTest::addColumn<int>("distanceCm");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("crcOk");
        QTest::addColumn<int>("uses");
        const int all = uwb::UseReceived | uwb::UsePosition | uwb::UseCurves | uwb::UseRecording;
        const int received = uwb::UseReceived | uwb::UsePosition;
        QTest::newRow("live measured") << true << true << 250 << 0 << true << all;
        QTest::newRow("live bad CRC") << true << true << 250 << 0 << false << received;
        QTest::newRow("live error code") << true << true << 250 << 3 << true << received;
        QTest::newRow("live zero distance") << true << true << 0 << 0 << true << received;
        QTest::newRow("live: the position flag is playback's") << true << false << 250 << 0 << true << all;
        QTest::newRow("replayed measured") << false << true << 250 << 0 << true
                                           << int(uwb::UsePosition | uwb::UseCurves);
        QTest::newRow("replayed, position left alone") << false << false << 250 << 0 << true << int(uwb::UseCurves);
        QTest::newRow("replayed zero distance") << false << true << 0 << 0 << true << int(uwb::UsePosition);
    }
    void usesAreDecidedOnce()
    {
        QFETCH(bool, live);
        QFETCH(bool, toPosition);
        QFETCH(int, distanceCm);
        QFETCH(int, errorCode);
        QFETCH(bool, crcOk);
        QFETCH(int, uses);
        QCOMPARE(int(uwb::SampleHub::usesOf(sampleOf(1, distanceCm, quint16(errorCode), crcOk), live, toPosition)),
                 uses);
    }

    // A link's thread publishes: the direct subscriber runs there at once with the receive time and
    // the module; the queued one runs on the hub's thread only after the hand-over, all in order.
    void directOnTheLinkThreadQueuedAfterTheHandOver()
    {
        uwb::SampleHub hub;
        const quint16 module = hub.addModule(QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(hub.moduleInfo(module).port, QStringLiteral("/dev/ttyUSB0"));

        std::atomic<int> direct{0};
        std::atomic<bool> directOnLinkThread{true};
        qint64 directMs = 0;
        QThread *linkThread = nullptr;
        hub.subscribeDirect(uwb::UseRecording, [&](const uwb::HubSample &s) {
            directOnLinkThread = directOnLinkThread && QThread::currentThread() == linkThread;
            directMs = s.receivedMs;
            ++direct;
        });
        QObject context;
        QList<int> counts;
        QList<quint16> modules;
        hub.subscribe(uwb::UsePosition, &context, [&](const uwb::HubSample &s) {
            QCOMPARE(QThread::currentThread(), this->thread());
            counts.append(s.sample.frameCount);
            modules.append(s.module);
        });

        std::atomic<bool> published{false};
        QSemaphore handOver;
        QThread *thread = QThread::create([&] {
            for (int i = 1; i <= 5; ++i)
                hub.publish(module, sampleOf(0, i == 3 ? 0 : 250, 0, true, quint8(i)), 1714560000000 + i);
            published = true;
            handOver.acquire();
            hub.handOver();
        });
        linkThread = thread;
        thread->start();
        QTRY_VERIFY(published);
        QCOMPARE(direct.load(), 4); // the zero distance is not recorded
        QVERIFY(directOnLinkThread);
        QCOMPARE(directMs, 1714560000005);
        QCoreApplication::processEvents();
        QVERIFY(counts.isEmpty()); // nothing before the hand-over
        QCOMPARE(hub.pendingCount(), 5);
        handOver.release();
        QTRY_COMPARE(counts, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(modules, QList<quint16>(5, module));
        QVERIFY(thread->wait(5000));
        delete thread;
    }

    // Nobody on the hub's thread: nothing is kept for it, however long the stream.
    void nothingKeptWithoutQueuedSubscribers()
    {
        uwb::SampleHub hub;
        int direct = 0;
        hub.subscribeDirect(uwb::UseReceived, [&direct](const uwb::HubSample &) { ++direct; });
        for (int i = 0; i < 1000; ++i)
            hub.publish(1, sampleOf(0, 250, 0, true), i);
        QCOMPARE(direct, 1000);
        QCOMPARE(hub.pendingCount(), 0);
    }

    void subscriptionsEnd()
    {
        uwb::SampleHub hub;
        int direct = 0;
        int queued = 0;
        const auto directId = hub.subscribeDirect(uwb::UseReceived, [&direct](const uwb::HubSample &) { ++direct; });
        auto *context = new QObject;
        hub.subscribe(uwb::UseReceived, context, [&queued](const uwb::HubSample &) { ++queued; });
        hub.publish(1, sampleOf(0, 250, 0, true), 1);
        hub.deliverPending();
        QCOMPARE(direct, 1);
        QCOMPARE(queued, 1);

        hub.unsubscribe(directId);
        delete context;
        hub.publish(1, sampleOf(0, 250, 0, true), 2);
        hub.deliverPending();
        QCOMPARE(direct, 1);
        QCOMPARE(queued, 1);
        QCOMPARE(hub.pendingCount(), 0);
    }

    // Replayed samples reach the queued subscribers at once, with their recorded time; never a
    // recording.
    void replayedSamplesSkipTheRecording()
    {
        uwb::SampleHub hub;
        int recorded = 0;
        hub.subscribeDirect(uwb::UseRecording, [&recorded](const uwb::HubSample &) { ++recorded; });
        QObject context;
        QList<qint64> curveTimes;
        int position = 0;
        hub.subscribe(uwb::UseCurves, &context, [&](const uwb::HubSample &s) {
            QVERIFY(!s.live);
            curveTimes.append(s.receivedMs);
        });
        hub.subscribe(uwb::UsePosition, &context, [&position](const uwb::HubSample &) { ++position; });
        hub.publishReplayed(sampleOf(1, 250, 0, true), 1714560000123, false);
        hub.publishReplayed(sampleOf(1, 250, 0, true), 1714560000124, true);
        QCOMPARE(curveTimes, (QList<qint64>{1714560000123, 1714560000124}));
        QCOMPARE(position, 1);
        QCOMPARE(recorded, 0);
    }

    // A subscriber that spins a nested event loop (a modal box) while the next hand-over comes:
    // every sample is delivered once, in order.
    void nestedDeliveryKeepsTheOrder()
    {
        uwb::SampleHub hub;
        QObject context;
        QList<int> counts;
        bool nested = false;
        hub.subscribe(uwb::UseReceived, &context, [&](const uwb::HubSample &s) {
            counts.append(s.sample.frameCount);
            if (s.sample.frameCount == 2 && !nested) {
                nested = true;
                hub.publish(1, sampleOf(0, 250, 0, true, 4), 4);
                hub.handOver();
                QCoreApplication::processEvents();
            }
        });
        for (int i = 1; i <= 3; ++i)
            hub.publish(1, sampleOf(0, 250, 0, true, quint8(i)), i);
        hub.handOver();
        QTRY_COMPARE(counts, (QList<int>{1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(TestSampleHub)
#include "tst_samplehub.moc"
