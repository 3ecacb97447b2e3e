#include "link/samplehub.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace uwb {

SampleHub::SampleHub(QObject *parent)
    : QObject(parent)
{
}

SampleHub::~SampleHub()
{
    // A subscriber whose context is the hub itself would otherwise be dropped from the hub's
    // own destroyed(), when the hub is a QObject and nothing more.
    disconnect(this, &QObject::destroyed, this, nullptr);
}

quint8 SampleHub::usesOf(const RangingSample &sample, bool live, bool toPosition)
{
    const bool measured = isCurveSample(sample);
    quint8 uses = 0;
    if (live)
        uses |= UseReceived | UsePosition;
    else if (toPosition)
        uses |= UsePosition;
    if (measured)
        uses |= live ? (UseCurves | UseRecording) : UseCurves;
    return uses;
}

quint16 SampleHub::addModule(const QString &port)
{
    QMutexLocker lock(&m_lock);
    HubModule module;
    module.id = quint16(m_modules.size() + 1);
    module.port = port;
    m_modules.append(module);
    return module.id;
}

void SampleHub::setModulePort(quint16 module, const QString &port)
{
    QMutexLocker lock(&m_lock);
    if (module >= 1 && module <= m_modules.size())
        m_modules[module - 1].port = port;
}

HubModule SampleHub::moduleInfo(quint16 module) const
{
    QMutexLocker lock(&m_lock);
    if (module >= 1 && module <= m_modules.size())
        return m_modules.at(module - 1);
    return HubModule();
}

QVector<HubModule> SampleHub::modules() const
{
    QMutexLocker lock(&m_lock);
    return m_modules;
}

void SampleHub::publish(quint16 module, const RangingSample &sample, qint64 receivedMs)
{
    HubSample s;
    s.sample = sample;
    s.receivedMs = receivedMs;
    s.module = module;
    s.uses = usesOf(sample, true);
    QMutexLocker lock(&m_lock);
    for (const Direct &d : m_direct) {
        if (d.uses & s.uses)
            d.call(s);
    }
    // Kept only while someone on the hub's thread takes it: a hub without a display (the
    // command line) does not grow.
    if (m_queuedUses & s.uses)
        m_incoming.push_back(s);
}

void SampleHub::handOver()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_announced || m_incoming.empty())
            return;
        m_announced = true;
    }
    QMetaObject::invokeMethod(this, &SampleHub::deliverQueued, Qt::QueuedConnection);
}

void SampleHub::deliverQueued()
{
    deliver(kDeliverSliceMs);
}

void SampleHub::deliverPending()
{
    deliver(-1);
}

int SampleHub::pendingCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_incoming.size());
}

void SampleHub::deliver(int sliceMs)
{
    {
        QMutexLocker lock(&m_lock);
        m_announced = false;
        if (m_head == m_delivering.size()) {
            m_delivering.clear();
            m_head = 0;
            m_delivering.swap(m_incoming); // the emptied vector's storage goes back to the feed
        } else {
            m_taken.swap(m_incoming);
        }
    }
    if (!m_taken.empty()) {
        std::move(m_taken.begin(), m_taken.end(), std::back_inserter(m_delivering));
        m_taken.clear();
    }
    // A subscriber may open a modal box (a nested event loop) that delivers from inside: each
    // sample leaves the queue before it is delivered, so the order holds either way.
    ++m_deliveryDepth;
    QElapsedTimer slice;
    slice.start();
    while (m_head < m_delivering.size()) {
        if (sliceMs >= 0 && slice.elapsed() >= sliceMs) {
            QTimer::singleShot(0, this, &SampleHub::deliverQueued);
            break;
        }
        const HubSample sample = m_delivering[m_head++];
        deliverOne(sample);
    }
    --m_deliveryDepth;
    if (m_deliveryDepth == 0) {
        m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(), [](const Queued &q) { return !q.call; }),
                       m_queued.end());
    }
}

void SampleHub::deliverOne(const HubSample &sample)
{
    // By index: a subscriber may subscribe another one meanwhile.
    for (size_t i = 0; i < m_queued.size(); ++i) {
        if ((m_queued[i].uses & sample.uses) && m_queued[i].call)
            m_queued[i].call(sample);
    }
}

void SampleHub::publishReplayed(const RangingSample &sample, qint64 sampleMs, bool toPosition)
{
    HubSample s;
    s.sample = sample;
    s.receivedMs = sampleMs;
    s.module = kReplayModule;
    s.live = false;
    s.uses = usesOf(sample, false, toPosition);
    ++m_deliveryDepth;
    deliverOne(s);
    --m_deliveryDepth;
}

SampleHub::SubscriptionId SampleHub::subscribeDirect(quint8 uses, DirectSubscriber subscriber)
{
    QMutexLocker lock(&m_lock);
    const SubscriptionId id = m_nextId++;
    m_direct.push_back({id, uses, std::move(subscriber)});
    return id;
}

SampleHub::SubscriptionId SampleHub::subscribe(quint8 uses, QObject *context, Subscriber subscriber)
{
    SubscriptionId id = 0;
    {
        QMutexLocker lock(&m_lock);
        id = m_nextId++;
    }
    m_queued.push_back({id, uses, context, std::move(subscriber)});
    if (context)
        connect(context, &QObject::destroyed, this, [this, id] { dropQueued(id); });
    updateQueuedUses();
    return id;
}

void SampleHub::unsubscribe(SubscriptionId id)
{
    {
        // Taking the lock waits for a direct subscriber running on a link's thread.
        QMutexLocker lock(&m_lock);
        const auto it =
            std::find_if(m_direct.begin(), m_direct.end(), [id](const Direct &d) { return d.id == id; });
        if (it != m_direct.end()) {
            m_direct.erase(it);
            return;
        }
    }
    dropQueued(id);
}

void SampleHub::dropQueued(SubscriptionId id)
{
    for (Queued &q : m_queued) {
        if (q.id == id) {
            q.call = nullptr;
            q.uses = 0;
            q.context = nullptr;
        }
    }
    if (m_deliveryDepth == 0) {
        m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(), [](const Queued &q) { return !q.call; }),
                       m_queued.end());
    }
    updateQueuedUses();
}

void SampleHub::updateQueuedUses()
{
    quint8 uses = 0;
    for (const Queued &q : m_queued)
        uses |= q.uses;
    QMutexLocker lock(&m_lock);
    m_queuedUses = uses;
}

} // namespace uwb
