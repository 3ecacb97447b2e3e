#pragma once

// Bytes in; text, frames and counters out. The splitter and cutter of the receive pipeline,
// without a port or a display, so the controller, the simulator and the fuzzer share it.

#include <QByteArray>
#include <QtGlobal>

namespace uwb {

struct StreamItem {
    enum Kind { Text, Frame } kind = Text;
    QByteArray bytes;            // Text: the raw bytes before a header (not decoded); Frame: whole frame
    quint8 command = 0; quint16 receivedCrc = 0; quint16 computedCrc = 0; bool crcOk = false;
};

class StreamReader {
public:
    void append(const char *data, qsizetype size);
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    bool next(StreamItem &item);   // false: need more bytes (buffer keeps a partial frame / lone A5)
    void clear();
    qsizetype bufferedBytes() const;
    // counters since construction/clear
    quint64 framesCut() const { return m_framesCut; }
    quint64 badCrcFrames() const { return m_badCrc; }
    quint64 lengthResyncs() const { return m_resyncs; }

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_pos = 0;   // first unconsumed byte of m_buffer
    quint64 m_framesCut = 0;
    quint64 m_badCrc = 0;
    quint64 m_resyncs = 0;
};

} // namespace uwb
