#pragma once

// Little-endian reads and writes at fixed byte offsets. Every payload reader and packet
// builder goes through these; a read past the end yields 0 and a write past the end is
// ignored, so a short or hostile buffer can never be read out of bounds.

#include <QByteArray>
#include <QtGlobal>

namespace uwb {

inline quint32 readLe(const QByteArray &data, int offset, int width)
{
    if (offset < 0 || width <= 0 || width > 4 || offset > data.size() - width)
        return 0;
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(data.at(offset + i));
    return value;
}

// Sign-extends a value of `width` bytes read as unsigned.
inline qint32 signExtend(quint32 value, int width)
{
    if (width >= 4)
        return static_cast<qint32>(value);
    const quint32 signBit = 1u << (width * 8 - 1);
    return static_cast<qint32>((value ^ signBit) - signBit);
}

inline quint8 readU8(const QByteArray &d, int off) { return static_cast<quint8>(readLe(d, off, 1)); }
inline qint8 readI8(const QByteArray &d, int off) { return static_cast<qint8>(signExtend(readLe(d, off, 1), 1)); }
inline quint16 readU16(const QByteArray &d, int off) { return static_cast<quint16>(readLe(d, off, 2)); }
inline qint16 readI16(const QByteArray &d, int off) { return static_cast<qint16>(signExtend(readLe(d, off, 2), 2)); }
inline quint32 readU32(const QByteArray &d, int off) { return readLe(d, off, 4); }
inline qint32 readI32(const QByteArray &d, int off) { return static_cast<qint32>(readLe(d, off, 4)); }

inline void writeLe(QByteArray &data, int offset, int width, quint32 value)
{
    if (offset < 0 || width <= 0 || width > 4 || offset > data.size() - width)
        return;
    for (int i = 0; i < width; ++i)
        data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

inline void writeU8(QByteArray &d, int off, quint32 v) { writeLe(d, off, 1, v); }
inline void writeU16(QByteArray &d, int off, quint32 v) { writeLe(d, off, 2, v); }
inline void writeU32(QByteArray &d, int off, quint32 v) { writeLe(d, off, 4, v); }

} // namespace uwb
