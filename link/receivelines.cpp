/*
 * Keeps the newest lines in a vector that grows to its capacity and is then overwritten in place.
 * Line numbers are turned into slots on reading.
 */
#include "link/receivelines.h"

#include <QtGlobal>

namespace uwb {

ReceiveLines::ReceiveLines(int capacity)
    : m_capacity(qMax(1, capacity))
{
}

void ReceiveLines::append(const QString &line)
{
    if (m_lines.size() < m_capacity) {
        // Grows to the cap first, so a short session does not hold the whole ring.
        m_lines.append(line);
        ++m_size;
    } else {
        m_lines[m_head] = line;
        m_head = (m_head + 1) % m_capacity;
        m_size = m_capacity;
    }
    ++m_end;
}

void ReceiveLines::clear()
{
    m_lines.clear();
    m_head = 0;
    m_size = 0;
}

const QString &ReceiveLines::at(qint64 number) const
{
    Q_ASSERT(contains(number));
    const qint64 offset = number - first();
    return m_lines.at(int((m_head + offset) % m_lines.size()));
}

QString ReceiveLines::text(qint64 from, qint64 to) const
{
    from = qMax(from, first());
    to = qMin(to, m_end);
    QString out;
    for (qint64 n = from; n < to; ++n) {
        if (n > from)
            out += QLatin1Char('\n');
        out += at(n);
    }
    return out;
}

} // namespace uwb
