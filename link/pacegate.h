#pragma once

// A step taken at most once every interval, without a timer: how long to wait before it may be
// taken again, given the monotonic time now. The serial link paces its reads of the port and its
// hand-overs to the display with it; the caller arms a timer for the wait it is told.

#include <QtGlobal>

namespace uwb {

class PaceGate
{
public:
    explicit PaceGate(int intervalMs)
        : m_intervalMs(intervalMs)
    {
    }

    // Milliseconds to wait at `nowMs` before the step: 0 when it may be taken now (never taken
    // yet, or taken at least the interval ago; a clock that went back counts as long ago).
    int waitMs(qint64 nowMs) const;
    // The step was taken at `nowMs`.
    void taken(qint64 nowMs)
    {
        m_lastMs = nowMs;
        m_takenOnce = true;
    }
    int intervalMs() const { return m_intervalMs; }

private:
    int m_intervalMs;
    qint64 m_lastMs = 0;
    bool m_takenOnce = false;
};

} // namespace uwb
