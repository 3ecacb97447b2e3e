#pragma once

// The receive view's lines: the newest `capacity` lines in a ring. Every line keeps the number it
// was appended under, so a view can hold on to a line while older ones are dropped before it.

#include <QString>
#include <QVector>

namespace uwb {

class ReceiveLines
{
public:
    explicit ReceiveLines(int capacity);

    void append(const QString &line);
    // Drops every line; numbering goes on, so numbers held elsewhere never point at new lines.
    void clear();

    int capacity() const { return m_capacity; }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Number of the oldest line held, and one past the newest.
    qint64 first() const { return m_end - m_size; }
    qint64 end() const { return m_end; }
    bool contains(qint64 number) const { return number >= first() && number < m_end; }
    // The line with that number; it must be held.
    const QString &at(qint64 number) const;
    // Lines [from, to) joined by "\n", limited to what is held.
    QString text(qint64 from, qint64 to) const;

private:
    QVector<QString> m_lines;
    int m_capacity;
    int m_head = 0; // slot of the oldest line once the ring is full
    int m_size = 0;
    qint64 m_end = 0;
};

} // namespace uwb
