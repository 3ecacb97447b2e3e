/*
 * Bytes and item end positions are queued side by side; append() and consume() count along one
 * running stream position, so a partial write credits only finished items.
 */
#include "tools/simoutput.h"

#include <algorithm>

namespace sim {

void OutputQueue::append(const QByteArray &bytes, OutKind kind)
{
    if (bytes.isEmpty())
        return;
    m_buffer.append(bytes);
    m_appended += static_cast<quint64>(bytes.size());
    m_markers.push_back({m_appended, kind});
}

void OutputQueue::consume(qsizetype count)
{
    count = std::clamp<qsizetype>(count, 0, size());
    m_head += count;
    m_written += static_cast<quint64>(count);
    // After items of 40 and 10 bytes, 45 written bytes pass the end at 40 but not 50.
    while (!m_markers.empty() && m_markers.front().end <= m_written) {
        ++m_sent[static_cast<size_t>(m_markers.front().kind)];
        m_markers.pop_front();
    }
    // Compact once the consumed front outweighs what is left.
    if (m_head == m_buffer.size()) {
        m_buffer.clear();
        m_head = 0;
    } else if (m_head > 4096 && m_head > m_buffer.size() / 2) {
        m_buffer.remove(0, m_head);
        m_head = 0;
    }
}

} // namespace sim
