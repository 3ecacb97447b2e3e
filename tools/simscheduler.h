#pragma once

// When ranging frames are due: frame k is due k / rate seconds after the start, so the frame
// and byte rates are exact on average however the ticks jitter.

#include <QtGlobal>

namespace sim {

class FrameScheduler
{
public:
    explicit FrameScheduler(double rateHz);

    // Frames due by `elapsedNs` (since start) that were not handed out yet. A backlog larger
    // than a quarter second of frames (a stalled event loop) is forgotten rather than burst out.
    int takeDue(qint64 elapsedNs);
    // Forgets every frame due so far; the schedule restarts at `elapsedNs`. Frames forgotten
    // while nobody listens are not counted as skipped; those lost to a stall are.
    void rebase(qint64 elapsedNs, bool countSkipped = true);
    // Nominal time (ns since start) of the frame with the given running index.
    qint64 scheduledNs(quint64 index) const;

    quint64 taken() const { return m_taken; }
    quint64 skipped() const { return m_skipped; }
    double rateHz() const { return m_rate; }

private:
    quint64 dueCount(qint64 elapsedNs) const;

    double m_rate;
    qint64 m_baseNs = 0;
    quint64 m_baseCount = 0;
    quint64 m_taken = 0;
    quint64 m_skipped = 0;
};

} // namespace sim
