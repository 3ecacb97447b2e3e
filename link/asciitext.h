#pragma once

// Short ASCII texts (value texts, log lines) written into a buffer on the stack and made a
// QString in one allocation: they are built for every received frame.

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

#include <cstring>

namespace uwb {

template <int Capacity>
class AsciiText
{
public:
    // Parts that do not fit are cut off; callers size the buffer for their longest text.
    void put(const char *s) { put(s, int(std::strlen(s))); }
    void put(QLatin1String s) { put(s.data(), int(s.size())); }
    void put(const char *s, int n)
    {
        n = qMin(n, Capacity - m_n);
        std::memcpy(m_buf + m_n, s, size_t(qMax(n, 0)));
        m_n += qMax(n, 0);
    }
    void put(char c)
    {
        if (m_n < Capacity)
            m_buf[m_n++] = c;
    }
    // `digits` upper-case hexadecimal digits, zero-padded.
    void hex(quint32 v, int digits)
    {
        for (int i = digits - 1; i >= 0; --i)
            put("0123456789ABCDEF"[(v >> (4 * i)) & 0xF]);
    }
    // The same digits as QString::number.
    void dec(qint64 v)
    {
        quint64 u = quint64(v);
        if (v < 0) {
            put('-');
            u = 0 - u;
        }
        char digits[20];
        int k = 0;
        do {
            digits[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        while (k)
            put(digits[--k]);
    }
    int size() const { return m_n; }
    const char *data() const { return m_buf; }
    QString toString() const { return QString::fromLatin1(m_buf, m_n); }
    // This text followed by `tail`, in one allocation.
    QString toString(const QString &tail) const
    {
        QString s(m_n + tail.size(), Qt::Uninitialized);
        QChar *c = s.data();
        for (int i = 0; i < m_n; ++i)
            c[i] = QLatin1Char(m_buf[i]);
        if (!tail.isEmpty())
            std::memcpy(static_cast<void *>(c + m_n), tail.constData(), size_t(tail.size()) * sizeof(QChar));
        return s;
    }

private:
    char m_buf[Capacity];
    int m_n = 0;
};

} // namespace uwb
