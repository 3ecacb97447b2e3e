#include "link/streamreader.h"

#include "link/bytes.h"
#include "link/frame.h"

#include <cstring>

namespace uwb {
namespace {

// Consumed bytes are dropped from the front only once they outweigh what is left, or when
// they pass this size, so the buffer is never moved per byte or per frame.
constexpr qsizetype kCompactThreshold = 64 * 1024;

qsizetype findHeader(const char *data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
    while (i + 1 < size) {
        const void *hit = std::memchr(data + i, kHeader0, static_cast<size_t>(size - 1 - i));
        if (!hit)
            return -1;
        i = static_cast<const char *>(hit) - data;
        if (static_cast<quint8>(data[i + 1]) == kHeader1)
            return i;
        ++i;
    }
    return -1;
}

void assignBytes(QByteArray &target, const char *data, qsizetype size)
{
    // Reuses the item's storage when nobody else shares it.
    target.resize(size);
    if (size > 0)
        std::memcpy(target.data(), data, static_cast<size_t>(size));
}

} // namespace

void StreamReader::append(const char *data, qsizetype size)
{
    if (!data || size <= 0)
        return;
    if (m_pos > 0 && (m_pos >= m_buffer.size() - m_pos || m_pos >= kCompactThreshold))
        compact();
    m_buffer.append(data, size);
}

void StreamReader::compact()
{
    if (m_pos >= m_buffer.size())
        m_buffer.resize(0);
    else
        m_buffer.remove(0, m_pos);
    m_pos = 0;
}

bool StreamReader::next(StreamItem &item)
{
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    while (m_pos < size) {
        const qsizetype header = findHeader(data, m_pos, size);
        if (header < 0) {
            // A last byte A5 may be the start of a header still on its way.
            const qsizetype held = static_cast<quint8>(data[size - 1]) == kHeader0 ? 1 : 0;
            const qsizetype textLength = size - held - m_pos;
            if (textLength <= 0)
                return false;
            item.kind = StreamItem::Text;
            assignBytes(item.bytes, data + m_pos, textLength);
            m_pos += textLength;
            return true;
        }
        if (header > m_pos) {
            item.kind = StreamItem::Text;
            assignBytes(item.bytes, data + m_pos, header - m_pos);
            m_pos = header;
            return true;
        }

        const qsizetype available = size - m_pos;
        if (available < 4)
            return false;
        const int length = static_cast<quint8>(data[m_pos + 2]) | (static_cast<quint8>(data[m_pos + 3]) << 8);
        if (!isValidFrameLength(length)) {
            // Not a frame: drop the first header byte; what follows up to the next header is text.
            ++m_pos;
            ++m_resyncs;
            continue;
        }
        if (length > available)
            return false;

        const char *frame = data + m_pos;
        item.kind = StreamItem::Frame;
        assignBytes(item.bytes, frame, length);
        item.command = static_cast<quint8>(frame[kCommandOffset]);
        item.receivedCrc = static_cast<quint16>(static_cast<quint8>(frame[length - 2])
                                                | (static_cast<quint8>(frame[length - 1]) << 8));
        item.computedCrc = crc16(frame, static_cast<quint16>(length - 2));
        item.crcOk = item.receivedCrc == item.computedCrc;
        m_pos += length;
        ++m_framesCut;
        if (!item.crcOk)
            ++m_badCrc;
        return true;
    }
    return false;
}

void StreamReader::clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_framesCut = 0;
    m_badCrc = 0;
    m_resyncs = 0;
}

qsizetype StreamReader::bufferedBytes() const
{
    return m_buffer.size() - m_pos;
}

} // namespace uwb
