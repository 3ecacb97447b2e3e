#pragma once

// The samples waiting for one output. The hub's thread pushes, the output's thread sends; when
// the output cannot keep up (a broker gone) the oldest give way and are counted, so neither the
// link nor memory is held up by a slow peer.

#include "output/outputsample.h"

#include <QMutex>
#include <QWaitCondition>

#include <deque>
#include <vector>

namespace uwb {

constexpr int kOutputQueueCapacity = 10000;

class SampleQueue
{
public:
    explicit SampleQueue(int capacity = kOutputQueueCapacity);

    void push(const HubSample &sample);

    struct Entry
    {
        quint64 sequence = 0;
        HubSample sample;
    };
    // Copies up to `max` of the oldest samples into `out` (emptied first, its room kept) without
    // taking them.
    void peek(std::vector<Entry> &out, int max) const;
    // Takes every sample up to and including `sequence` (those dropped meanwhile are gone already).
    void popThrough(quint64 sequence);

    // Waits up to `ms` for samples (or wake()); true when there are some.
    bool waitForSamples(int ms);
    void wake();
    // Waits up to `ms` for wake() alone, whatever is queued.
    void pause(int ms);

    int size() const;
    quint64 dropped() const;
    int capacity() const { return m_capacity; }

private:
    const int m_capacity;
    mutable QMutex m_mutex;
    QWaitCondition m_arrived;
    QWaitCondition m_wakeCall;
    std::deque<Entry> m_entries;
    quint64 m_nextSequence = 1;
    quint64 m_dropped = 0;
    bool m_woken = false;
};

} // namespace uwb
