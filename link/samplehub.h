#pragma once

// Where every module's ranging samples meet on their way to whoever takes them. Each sample comes
// in with the time its link received it and the module that sent it; what it is good for (the
// position page, the curves, a recording) is decided once here, as it comes in, and each
// subscriber names what it takes.
//
//     links (own threads) --publish()--> SampleHub --direct, on the link's thread--> recorder, outputs
//                         --handOver()-->          --queued, on the hub's thread---> serial page, position, curves
//
// Two kinds of subscriber:
// - direct (subscribeDirect): called on the publishing thread, at once, in order, under the hub's
//   lock. For what must follow the stream whatever the window does (a recording, a live output).
//   It must be quick and never wait (no blocking write, no call back into the hub): it holds up
//   the link and every other module publishing meanwhile.
// - queued (subscribe): called on the thread the hub lives on (the GUI), in batches. A link
//   publishes as it reads and calls handOver() when it hands its other results over, so the
//   display wakes once per hand-over, not once per sample. A long batch is delivered in slices
//   of kDeliverSliceMs per turn of the event loop so the window keeps painting; deliverPending()
//   delivers everything now (drivers without an event loop, tests).
//
// Thread rules: publish(), handOver(), addModule(), moduleInfo(), setModulePort(),
// subscribeDirect() and unsubscribe() of a direct subscriber may be called from any thread;
// subscribe(), publishReplayed() and deliverPending() on the hub's thread. The hub must outlive
// every link feeding it: whoever owns both stops the links first.

#include "link/rangingsample.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

namespace uwb {

// What a sample is good for, decided once as it enters the hub.
enum SampleUse : quint8 {
    UseReceived = 1 << 0,  // every live sample, a bad CRC too: the serial page's signals
    UsePosition = 1 << 1,  // the position page: every live sample (it counts bad CRCs), and the
                           // replayed ones that move it
    UseCurves = 1 << 2,    // curves and statistics: a measured distance (isCurveSample), live or replayed
    UseRecording = 1 << 3, // recordings and live outputs: a measured distance received live
};

// One sample as the hub hands it on.
struct HubSample {
    RangingSample sample;
    // When the link received it, in ms since the epoch (the link's clock); for a replayed sample
    // the time it was recorded at. A stalled display does not move it.
    qint64 receivedMs = 0;
    quint16 module = 0; // the module that sent it (SampleHub::moduleInfo); 0 for replayed samples
    quint8 uses = 0;    // SampleUse flags
    bool live = true;

    // The module's own MAC and its role as the frame states them.
    quint16 ownMac() const { return sample.myMac; }
    bool isResponder() const { return sample.deviceType == 0; }
};

// A module feeding the hub.
struct HubModule {
    quint16 id = 0;
    QString port; // the serial port it is read from; empty while unknown
};

class SampleHub : public QObject
{
    Q_OBJECT

public:
    using SubscriptionId = quint64;
    using DirectSubscriber = std::function<void(const HubSample &sample)>;
    using Subscriber = std::function<void(const HubSample &sample)>;

    // Queued subscribers are called at most this long per turn of the event loop.
    static constexpr int kDeliverSliceMs = 8;
    // The module id of replayed samples (no module sent them now).
    static constexpr quint16 kReplayModule = 0;

    explicit SampleHub(QObject *parent = nullptr);
    ~SampleHub() override;

    // The one rule: what a sample is good for. `toPosition`: a replayed sample that moves the
    // position page (playback's own choice; live samples always do).
    static quint8 usesOf(const RangingSample &sample, bool live, bool toPosition = true);

    // ---- modules (any thread)
    // A new module; its id (from 1) tags every sample it publishes.
    quint16 addModule(const QString &port = QString());
    void setModulePort(quint16 module, const QString &port);
    HubModule moduleInfo(quint16 module) const;
    QVector<HubModule> modules() const;

    // ---- feeding (the publishing thread)
    // A live sample of `module`, received at `receivedMs`: direct subscribers get it now, queued
    // ones with the next hand-over.
    void publish(quint16 module, const RangingSample &sample, qint64 receivedMs);
    // What was published goes over to the hub's thread (once until it is taken there).
    void handOver();
    // A replayed sample at its recorded time, delivered now to the queued subscribers that take
    // it (the hub's thread; never to direct ones: a recording or an output takes live samples).
    void publishReplayed(const RangingSample &sample, qint64 sampleMs, bool toPosition);
    // The hub's thread: delivers everything published so far, handed over or not.
    void deliverPending();

    // ---- subscribing
    // `uses`: the SampleUse flags taken (a sample with any of them is delivered).
    SubscriptionId subscribeDirect(quint8 uses, DirectSubscriber subscriber);
    // On the hub's thread; `context` ends the subscription when it is destroyed.
    SubscriptionId subscribe(quint8 uses, QObject *context, Subscriber subscriber);
    // Once it returns, the subscriber is not called again (a direct one may still be running on
    // the link's thread until then: this waits for it).
    void unsubscribe(SubscriptionId id);

    // Queued samples waiting for the hub's thread (for tests and benchmarks).
    int pendingCount() const;

private:
    struct Direct {
        SubscriptionId id;
        quint8 uses;
        DirectSubscriber call;
    };
    struct Queued {
        SubscriptionId id;
        quint8 uses;
        QObject *context;
        Subscriber call;
    };

    void deliverQueued();
    void deliver(int sliceMs);
    void deliverOne(const HubSample &sample);
    void dropQueued(SubscriptionId id);
    void updateQueuedUses();

    mutable QMutex m_lock;
    std::vector<Direct> m_direct;      // guarded by m_lock
    std::vector<HubSample> m_incoming; // guarded by m_lock
    QVector<HubModule> m_modules;      // guarded by m_lock
    quint8 m_queuedUses = 0;           // what queued subscribers take; guarded by m_lock
    bool m_announced = false;          // a delivery is on its way; guarded by m_lock
    SubscriptionId m_nextId = 1;       // guarded by m_lock

    // the hub's thread
    std::vector<Queued> m_queued;
    std::vector<HubSample> m_delivering; // taken from m_incoming, delivered up to m_head
    size_t m_head = 0;
    std::vector<HubSample> m_taken;
    int m_deliveryDepth = 0;
};

} // namespace uwb
