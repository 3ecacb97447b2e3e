/*
 * Works out the rest of the interval: 30 ms into 100 leaves 70.
 */
#include "link/pacegate.h"

namespace uwb {

int PaceGate::waitMs(qint64 nowMs) const
{
    if (!m_takenOnce)
        return 0;
    const qint64 since = nowMs - m_lastMs;
    if (since < 0 || since >= m_intervalMs)
        return 0;
    return int(m_intervalMs - since);
}

} // namespace uwb
