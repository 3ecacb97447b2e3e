#pragma once

// Bytes waiting for the pseudo-terminal. A frame is counted as sent only once its last byte
// has been written, so the exit summary matches what a reader could have received.

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <deque>

namespace sim {

enum class OutKind { Ranging, Ext, Debug, Text, Answer, Garbage };
constexpr int kOutKindCount = 6;

class OutputQueue
{
public:
    void append(const QByteArray &bytes, OutKind kind);
    const char *data() const { return m_buffer.constData() + m_head; }
    qsizetype size() const { return m_buffer.size() - m_head; }
    bool isEmpty() const { return size() == 0; }
    // `count` bytes from the front have been written.
    void consume(qsizetype count);

    quint64 sent(OutKind kind) const { return m_sent[static_cast<size_t>(kind)]; }
    quint64 bytesWritten() const { return m_written; }

private:
    struct Marker
    {
        quint64 end; // stream position just after the item's last byte
        OutKind kind;
    };
    QByteArray m_buffer;
    qsizetype m_head = 0;
    std::deque<Marker> m_markers;
    quint64 m_appended = 0;
    quint64 m_written = 0;
    std::array<quint64, kOutKindCount> m_sent{};
};

} // namespace sim
