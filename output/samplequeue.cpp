#include "output/samplequeue.h"

#include <QMutexLocker>

namespace uwb {

SampleQueue::SampleQueue(int capacity)
    : m_capacity(qMax(1, capacity))
{
}

void SampleQueue::push(const HubSample &sample)
{
    QMutexLocker lock(&m_mutex);
    if (int(m_entries.size()) >= m_capacity) {
        m_entries.pop_front();
        ++m_dropped;
    }
    m_entries.push_back({m_nextSequence++, sample});
    m_arrived.wakeOne();
}

void SampleQueue::peek(std::vector<Entry> &out, int max) const
{
    out.clear();
    QMutexLocker lock(&m_mutex);
    const auto n = std::ptrdiff_t(qMin(max, int(m_entries.size())));
    out.insert(out.end(), m_entries.begin(), m_entries.begin() + n);
}

void SampleQueue::popThrough(quint64 sequence)
{
    QMutexLocker lock(&m_mutex);
    while (!m_entries.empty() && m_entries.front().sequence <= sequence)
        m_entries.pop_front();
}

bool SampleQueue::waitForSamples(int ms)
{
    QMutexLocker lock(&m_mutex);
    if (m_entries.empty() && !m_woken)
        m_arrived.wait(&m_mutex, QDeadlineTimer(ms));
    m_woken = false;
    return !m_entries.empty();
}

void SampleQueue::wake()
{
    QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_arrived.wakeAll();
    m_wakeCall.wakeAll();
}

void SampleQueue::pause(int ms)
{
    QMutexLocker lock(&m_mutex);
    if (!m_woken)
        m_wakeCall.wait(&m_mutex, QDeadlineTimer(ms));
    m_woken = false;
}

int SampleQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

quint64 SampleQueue::dropped() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

} // namespace uwb
