#pragma once

// The envelope every framed message travels in: A5 5A, a 16-bit little-endian total
// length (8…512), the command byte, the payload and a CRC-16/CCITT-FALSE stored low byte first.

#include <QByteArray>
#include <QtGlobal>

namespace uwb {

constexpr quint8 kHeader0 = 0xA5;
constexpr quint8 kHeader1 = 0x5A;
constexpr int kMinFrameLength = 8;
constexpr int kMaxFrameLength = 512;
constexpr int kLengthOffset = 2;
constexpr int kCommandOffset = 4;
constexpr int kPayloadOffset = 5;
constexpr int kEnvelopeOverhead = 7; // header, length, cmd and CRC

// CRC-16/CCITT-FALSE of the first `count` bytes of `data`.
quint16 crc16(const char *data, quint16 count);
inline quint16 crc16(const QByteArray &data) { return crc16(data.constData(), static_cast<quint16>(data.size())); }

// Writes the CRC of all bytes but the last two into the last two, low byte first.
// A frame shorter than two bytes is left as it is.
void fillCrc(QByteArray &frame);

inline bool isValidFrameLength(int length) { return length >= kMinFrameLength && length <= kMaxFrameLength; }

// The CRC stored in the frame's last two bytes and the one computed over the rest.
quint16 storedCrc(const QByteArray &frame);
quint16 computedCrc(const QByteArray &frame);
bool frameCrcOk(const QByteArray &frame);

// A whole frame for `command` around `payload`, length field and CRC filled in.
QByteArray buildFrame(quint8 command, const QByteArray &payload);

// The three fixed GET requests: one payload byte 0x00, CRC already filled.
QByteArray getConfigRequest();
QByteArray getEuiRequest();
QByteArray getEleLutRequest();

} // namespace uwb
