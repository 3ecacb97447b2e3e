#include "link/setpackets.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QStringList>
#include <QVariantList>

#include <cmath>

namespace uwb {
namespace {

constexpr int kStsFieldLength = 16;

struct PacketSpec { quint8 command; const char *name; int size; };
// Build order; the index of a command in this table is its packet index.
const PacketSpec kPackets[9] = {
    {cmd::SetMacAddr, "SET_MAC_ADDR(0x04)", 12},
    {cmd::SetTargetList, "SET_TARGET_LIST(0x05)", 72},
    {cmd::SetRangingParam, "SET_RANGING_PARAM(0x06)", 24},
    {cmd::SetAoaLut, "SET_AOA_LUT(0x07)", 180},
    {cmd::SetEleLut, "SET_ELE_LUT(0x0C)", 180},
    {cmd::SetStsKeyIv, "SET_STS_KEY_IV(0x08)", 40},
    {cmd::SetStsParam, "SET_STS_PARAM(0x0D)", 12},
    {cmd::SetFilterCoeff, "SET_FILTER_COEFF(0x0A)", 12},
    {cmd::SetAntennaParam, "SET_ANTENNA_PARAM(0x0E)", 14},
};

// A present value as an integer: fractions are cut off; a value that does not convert
// (text that is no number, a list, a non-finite or out-of-range number) gives 0.
qint64 toInteger(const QVariant &v)
{
    const auto fromDouble = [](double d) -> qint64 {
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return static_cast<qint64>(d);
    };
    const int type = v.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return fromDouble(v.toDouble());
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const qulonglong u = v.toULongLong(&ok);
    if (ok)
        return static_cast<qint64>(u);
    const double d = v.toDouble(&ok);
    return ok ? fromDouble(d) : 0;
}

qint64 value(const QVariantMap &m, const char *key, qint64 fallback = 0)
{
    const auto it = m.constFind(QLatin1String(key));
    return it == m.cend() ? fallback : toInteger(it.value());
}

quint8 u8(qint64 v) { return static_cast<quint8>(v); }
quint16 u16(qint64 v) { return static_cast<quint16>(v); }
quint32 u32(qint64 v) { return static_cast<quint32>(v); }
qint8 i8(qint64 v) { return static_cast<qint8>(static_cast<quint8>(v)); }

quint8 atMost(quint8 v, quint8 limit) { return v > limit ? limit : v; }

// The envelope with a zero payload; the CRC is filled once the fields are written.
QByteArray blank(const PacketSpec &layout)
{
    return buildFrame(layout.command, QByteArray(layout.size - kEnvelopeOverhead, '\0'));
}

QByteArray macPacket(const QVariantMap &base, const QVariantMap &m)
{
    QByteArray p = blank(kPackets[0]);
    const quint8 deviceType = u8(value(m, "deviceType"));
    writeU8(p, 5, deviceType);
    writeU16(p, 6, u16(value(m, deviceType == 1 ? "initMacAddr" : "respMacAddr")));
    // An initiator keeps the preamble index the module reported.
    writeU8(p, 8, u8(value(deviceType == 0 ? m : base, "nPreambleIndex")));
    return p;
}

QByteArray targetPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[1]);
    writeU8(p, 5, u8(value(m, "maxRespNumber")));
    const QVariantList targets = m.value(QStringLiteral("targets")).toList();
    for (int i = 0; i < kTargetEntryCount && i < targets.size(); ++i) {
        const QVariantMap t = targets.at(i).toMap();
        writeU16(p, 8 + 4 * i, u16(value(t, "mac")));
        writeU8(p, 10 + 4 * i, u8(i8(value(t, "preambleIndex"))));
        writeU8(p, 11 + 4 * i, u8(value(t, "reserved")));
    }
    return p;
}

QByteArray rangingPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[2]);
    writeU32(p, 8, u32(value(m, "rangingTimeInterval")));
    writeU32(p, 12, u32(value(m, "retryBackoffMaxMs", 5)));
    writeU32(p, 16, u32(value(m, "dstwrRespTimeDelay", 499200)));
    writeU8(p, 20, u8(value(m, "txPower")));
    writeU8(p, 21, u8(value(m, "dataRate", 15)));
    return p;
}

QByteArray lutPacket(const PacketSpec &layout, const QVariantMap &m, const char *countKey, const char *listKey,
                     const char *angleKey)
{
    QByteArray p = blank(layout);
    writeU8(p, 5, u8(value(m, countKey)));
    const QVariantList list = m.value(QLatin1String(listKey)).toList();
    for (int i = 0; i < kLutEntryCount && i < list.size(); ++i) {
        const QVariantMap e = list.at(i).toMap();
        writeU16(p, 8 + 8 * i, u16(value(e, angleKey)));
        writeU16(p, 10 + 8 * i, u16(value(e, "reserved")));
        writeU32(p, 12 + 8 * i, u32(value(e, "deltaPhase")));
    }
    return p;
}

QByteArray stsKeyIvPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[5]);
    bool ok = false;
    const QByteArray key = hexTo16Bytes(m.value(QStringLiteral("nStsKeyHex")).toString(), &ok);
    if (ok)
        p.replace(kSetStsKeyOffset, kStsFieldLength, key);
    const QByteArray iv = hexTo16Bytes(m.value(QStringLiteral("nStsIvHex")).toString(), &ok);
    if (ok)
        p.replace(kSetStsKeyOffset + kStsFieldLength, kStsFieldLength, iv);
    return p;
}

QByteArray stsParamPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[6]);
    writeU8(p, 5, u8(value(m, "nStsMode")));
    writeU8(p, 6, u8(value(m, "stsSegmentNbr")));
    writeU8(p, 7, u8(value(m, "stsSegmentLen")));
    return p;
}

QByteArray filterPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[7]);
    const quint16 coeff = u16(value(m, "filterCoeffX1000"));
    writeU16(p, 6, coeff > 1000 ? 1000 : coeff);
    return p;
}

QByteArray antennaPacket(const QVariantMap &m)
{
    QByteArray p = blank(kPackets[8]);
    writeU8(p, 5, u8(value(m, "deviceType")));
    writeU8(p, 6, atMost(u8(value(m, "rxAntIdA", value(m, "rxAntId"))), 3));
    writeU8(p, 7, atMost(u8(value(m, "rxAntIdB")), 3));
    writeU8(p, 8, atMost(u8(value(m, "rxAntIdC")), 3));
    writeU8(p, 9, atMost(u8(value(m, "rxAntIdD")), 3));
    writeU8(p, 10, u8(value(m, "switchAnt0Io")));
    writeU8(p, 11, u8(value(m, "switchAnt0Polarity")) != 0 ? 1 : 0);
    return p;
}

QString hex4(quint16 v)
{
    QString s = QStringLiteral("0x");
    hextext::appendHex(s, v, 4);
    return s;
}

} // namespace

QVariantMap mergeConfig(const QVariantMap &base, const QVariantMap &override)
{
    QVariantMap merged = base;
    for (auto it = override.cbegin(); it != override.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

QVector<SetPacket> buildSetPackets(const QVariantMap &base, const QVariantMap &merged)
{
    const QByteArray bytes[9] = {
        macPacket(base, merged),
        targetPacket(merged),
        rangingPacket(merged),
        lutPacket(kPackets[3], merged, "nAoaLutEntryCnt", "aoaLut", "angle"),
        lutPacket(kPackets[4], merged, "nEleLutEntryCnt", "eleLut", "angleX100"),
        stsKeyIvPacket(merged),
        stsParamPacket(merged),
        filterPacket(merged),
        antennaPacket(merged),
    };
    QVector<SetPacket> packets;
    packets.reserve(9);
    for (int i = 0; i < 9; ++i) {
        SetPacket p{kPackets[i].command, QString::fromLatin1(kPackets[i].name), bytes[i]};
        fillCrc(p.bytes);
        packets.append(p);
    }
    return packets;
}

int setPacketIndexForCommand(quint8 command)
{
    for (int i = 0; i < 9; ++i) {
        if (kPackets[i].command == command)
            return i;
    }
    return -1;
}

QString configSummary(const QVariantMap &m)
{
    const quint8 deviceType = u8(value(m, "deviceType"));
    const quint8 maxResp = u8(value(m, "maxRespNumber"));
    QStringList targets;
    const QVariantList list = m.value(QStringLiteral("targets")).toList();
    for (int i = 0; i < kTargetEntryCount && i < list.size(); ++i) {
        const QVariantMap t = list.at(i).toMap();
        const quint16 mac = u16(value(t, "mac"));
        if (mac != 0 || i < maxResp)
            targets << QStringLiteral("%1:%2/pi=%3").arg(i).arg(hex4(mac)).arg(i8(value(t, "preambleIndex")));
    }
    QStringList items;
    items << (deviceType == 1 ? QStringLiteral("role=INIT") : QStringLiteral("role=RESP"))
          << QStringLiteral("deviceType=%1").arg(deviceType)
          << QStringLiteral("initMac=%1").arg(hex4(u16(value(m, "initMacAddr"))))
          << QStringLiteral("respMac=%1").arg(hex4(u16(value(m, "respMacAddr"))))
          << QStringLiteral("channel=%1").arg(u8(value(m, "nChannel")))
          << QStringLiteral("preIdx=%1").arg(u8(value(m, "nPreambleIndex")))
          << QStringLiteral("psr=%1").arg(u8(value(m, "nPreambleLen")))
          << QStringLiteral("dataRate=%1").arg(u8(value(m, "dataRate", 15)))
          << QStringLiteral("txPower=%1").arg(i8(value(m, "txPower")))
          // 32-bit and 16-bit values are shown at their own width, not cut to a byte.
          << QStringLiteral("intervalMs=%1").arg(u32(value(m, "rangingTimeInterval")))
          << QStringLiteral("backoffMaxMs=%1").arg(u32(value(m, "retryBackoffMaxMs", 5)))
          << QStringLiteral("respDelay=%1").arg(u32(value(m, "dstwrRespTimeDelay", 499200)))
          << QStringLiteral("stsMode=%1").arg(u8(value(m, "nStsMode")))
          << QStringLiteral("stsNbr=%1").arg(u8(value(m, "stsSegmentNbr")))
          << QStringLiteral("stsLen=%1").arg(u8(value(m, "stsSegmentLen")))
          << QStringLiteral("filter=%1").arg(u16(value(m, "filterCoeffX1000")))
          << QStringLiteral("ant=A%1/B%2/C%3/D%4")
                 .arg(u8(value(m, "rxAntIdA", value(m, "rxAntId"))))
                 .arg(u8(value(m, "rxAntIdB")))
                 .arg(u8(value(m, "rxAntIdC")))
                 .arg(u8(value(m, "rxAntIdD")))
          << QStringLiteral("ant0Io=%1").arg(u8(value(m, "switchAnt0Io")))
          << QStringLiteral("ant0Pol=%1").arg(u8(value(m, "switchAnt0Polarity")))
          << QStringLiteral("stsIv=%1").arg(m.value(QStringLiteral("nStsIvHex")).toString().trimmed().toUpper())
          << QStringLiteral("maxResp=%1").arg(maxResp)
          << QStringLiteral("targets=[%1]").arg(targets.join(QLatin1Char(';')))
          << QStringLiteral("aoaCnt=%1").arg(u8(value(m, "nAoaLutEntryCnt")))
          << QStringLiteral("eleCnt=%1").arg(u8(value(m, "nEleLutEntryCnt")));
    return items.join(QLatin1Char(' '));
}

QString setPacketHexForLog(const SetPacket &p)
{
    // The packet's own command byte says where its key bytes are.
    return frameHexMasked(p.bytes);
}

QByteArray hexTo16Bytes(const QString &text, bool *ok)
{
    QByteArray digits;
    for (const QChar c : text.trimmed()) {
        if (c.isDigit() && c.unicode() < 128)
            digits += char(c.unicode());
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            digits += char(c.unicode());
    }
    const bool good = digits.size() == 2 * kStsFieldLength;
    if (ok)
        *ok = good;
    return good ? QByteArray::fromHex(digits) : QByteArray();
}

} // namespace uwb
