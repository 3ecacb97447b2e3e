/*
 * Builds command frames and computes and checks their CRC. The CRC sits in the last two bytes and
 * covers everything before them, so buildFrame writes header, length, command and payload first
 * and calls fillCrc at the end. Filling and checking both go through computedCrc and therefore
 * cover the same range.
 */
#include "link/frame.h"

#include "link/bytes.h"
#include "link/commands.h"

namespace uwb {

namespace {

// One entry per byte value: the CRC register after shifting that byte through it (polynomial
// 0x1021), so each byte costs one lookup instead of eight shifts.
struct CrcTable
{
    quint16 v[256];
    // Before C++20 a constexpr constructor must initialise the array, hence v().
    constexpr CrcTable() : v()
    {
        for (int b = 0; b < 256; ++b) {
            quint16 crc = static_cast<quint16>(b << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
            v[b] = crc;
        }
    }
};

constexpr CrcTable kCrcTable;

} // namespace

quint16 crc16(const char *data, quint16 count)
{
    // Also the result for an empty range. With this start, a first byte of 0x00 looks up entry
    // 0xFF.
    quint16 crc = 0xFFFF;
    const auto *p = reinterpret_cast<const quint8 *>(data);
    for (quint16 i = 0; i < count; ++i)
        crc = static_cast<quint16>((crc << 8) ^ kCrcTable.v[(crc >> 8) ^ p[i]]);
    return crc;
}

void fillCrc(QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    writeU16(frame, frame.size() - 2, computedCrc(frame));
}

quint16 storedCrc(const QByteArray &frame)
{
    return frame.size() < 2 ? 0 : readU16(frame, frame.size() - 2);
}

quint16 computedCrc(const QByteArray &frame)
{
    return frame.size() < 2 ? 0 : crc16(frame.constData(), static_cast<quint16>(frame.size() - 2));
}

bool frameCrcOk(const QByteArray &frame)
{
    // Without the size test a shorter frame would pass, since both functions return 0 for it.
    return frame.size() >= 2 && storedCrc(frame) == computedCrc(frame);
}

QByteArray buildFrame(quint8 command, const QByteArray &payload)
{
    QByteArray frame(payload.size() + kEnvelopeOverhead, '\0');
    frame[0] = static_cast<char>(kHeader0);
    frame[1] = static_cast<char>(kHeader1);
    // The length counts the whole frame, envelope included, not just the payload.
    writeU16(frame, kLengthOffset, static_cast<quint32>(frame.size()));
    frame[kCommandOffset] = static_cast<char>(command);
    if (!payload.isEmpty())
        frame.replace(kPayloadOffset, payload.size(), payload);
    fillCrc(frame);
    return frame;
}

QByteArray getConfigRequest() { return buildFrame(cmd::GetConfig, QByteArray(1, '\0')); }
QByteArray getEuiRequest() { return buildFrame(cmd::GetEui, QByteArray(1, '\0')); }
QByteArray getEleLutRequest() { return buildFrame(cmd::GetEleLut, QByteArray(1, '\0')); }

} // namespace uwb
