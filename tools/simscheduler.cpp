/*
 * Turns elapsed time into whole frames due, counted from a movable base; takeDue() hands them out
 * and rebase() moves the base.
 */
#include "tools/simscheduler.h"

#include <QtMath>

#include <algorithm>

namespace sim {

// The floor keeps scheduledNs() from dividing by zero.
FrameScheduler::FrameScheduler(double rateHz) : m_rate(std::max(rateHz, 0.001)) {}

quint64 FrameScheduler::dueCount(qint64 elapsedNs) const
{
    const qint64 span = std::max<qint64>(elapsedNs - m_baseNs, 0);
    return m_baseCount + static_cast<quint64>(std::floor(static_cast<double>(span) * m_rate / 1e9));
}

int FrameScheduler::takeDue(qint64 elapsedNs)
{
    const quint64 due = dueCount(elapsedNs);
    if (due <= m_taken)
        return 0;
    // At 50 Hz this is 13 + 1 = 14, so with 30 frames due, 14 go out and 16 count as skipped.
    const quint64 maxBurst = static_cast<quint64>(std::ceil(m_rate / 4.0)) + 1;
    quint64 count = due - m_taken;
    if (count > maxBurst) {
        // Must precede rebase(), or the frames handed out would count as skipped too.
        m_taken += maxBurst;
        rebase(elapsedNs); // counts the rest as skipped
        return static_cast<int>(maxBurst);
    }
    m_taken = due;
    return static_cast<int>(count);
}

void FrameScheduler::rebase(qint64 elapsedNs, bool countSkipped)
{
    if (countSkipped && dueCount(elapsedNs) > m_taken)
        m_skipped += dueCount(elapsedNs) - m_taken;
    m_baseNs = elapsedNs;
    m_baseCount = m_taken;
}

qint64 FrameScheduler::scheduledNs(quint64 index) const
{
    const double offset = (static_cast<double>(index) - static_cast<double>(m_baseCount)) * 1e9 / m_rate;
    return m_baseNs + static_cast<qint64>(offset);
}

} // namespace sim
