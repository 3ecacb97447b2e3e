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

// A packet's fields by their names in the structure table; the table holds offsets, widths,
// signs and limits.
class Packet
{
public:
    explicit Packet(int index) : m_def(*setPacketDefs().at(index)), m_bytes(blankFrame(m_def)) {}
    void set(const QByteArray &field, qint64 v, int element = 0)
    {
        writeField(m_bytes, fieldOf(m_def, QLatin1String(field)), v, element);
    }
    void setBytes(const char *field, const QByteArray &bytes)
    {
        const FieldDef &f = fieldOf(m_def, QLatin1String(field));
        for (int i = 0; i < f.count && i < bytes.size(); ++i)
            writeField(m_bytes, f, quint8(bytes.at(i)), i);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    const StructDef &m_def;
    QByteArray m_bytes;
};

QByteArray entryField(const char *table, int i, const char *suffix)
{
    return QByteArray(table) + '[' + QByteArray::number(i) + ']' + suffix;
}

QByteArray macPacket(const QVariantMap &base, const QVariantMap &m)
{
    Packet p(0);
    const quint8 deviceType = u8(value(m, "deviceType"));
    p.set("DeviceType", deviceType);
    p.set("MyMac", value(m, deviceType == 1 ? "initMacAddr" : "respMacAddr"));
    // An initiator keeps the preamble index the module reported.
    p.set("nPreambleIndex", value(deviceType == 0 ? m : base, "nPreambleIndex"));
    return p.bytes();
}

QByteArray targetPacket(const QVariantMap &m)
{
    Packet p(1);
    p.set("maxRespNumber", value(m, "maxRespNumber"));
    const QVariantList targets = m.value(QStringLiteral("targets")).toList();
    for (int i = 0; i < kTargetEntryCount && i < targets.size(); ++i) {
        const QVariantMap t = targets.at(i).toMap();
        p.set(entryField("targets", i, ".Mac"), value(t, "mac"));
        p.set(entryField("targets", i, ".preambleIndex"), value(t, "preambleIndex"));
        p.set(entryField("targets", i, ".reserved"), value(t, "reserved"));
    }
    return p.bytes();
}

QByteArray rangingPacket(const QVariantMap &m)
{
    Packet p(2);
    p.set("rangingTimeInterval", value(m, "rangingTimeInterval"));
    p.set("retryBackoffMaxMs", value(m, "retryBackoffMaxMs", 5));
    p.set("dstwrRespTimeDelay", value(m, "dstwrRespTimeDelay", 499200));
    p.set("txPower", value(m, "txPower"));
    p.set("dataRate", value(m, "dataRate", 15));
    return p.bytes();
}

QByteArray lutPacket(int index, const QVariantMap &m, const char *countKey, const char *listKey, const char *table,
                     const char *angleKey, const char *angleField)
{
    Packet p(index);
    p.set(countKey, value(m, countKey));
    const QVariantList list = m.value(QLatin1String(listKey)).toList();
    for (int i = 0; i < kLutEntryCount && i < list.size(); ++i) {
        const QVariantMap e = list.at(i).toMap();
        p.set(entryField(table, i, angleField), value(e, angleKey));
        p.set(entryField(table, i, ".reserved"), value(e, "reserved"));
        p.set(entryField(table, i, ".deltaPhase"), value(e, "deltaPhase"));
    }
    return p.bytes();
}

QByteArray stsKeyIvPacket(const QVariantMap &m)
{
    Packet p(5);
    bool ok = false;
    const QByteArray key = hexTo16Bytes(m.value(QStringLiteral("nStsKeyHex")).toString(), &ok);
    if (ok)
        p.setBytes("nStsKey[16]", key);
    const QByteArray iv = hexTo16Bytes(m.value(QStringLiteral("nStsIvHex")).toString(), &ok);
    if (ok)
        p.setBytes("nStsIv[16]", iv);
    return p.bytes();
}

QByteArray stsParamPacket(const QVariantMap &m)
{
    Packet p(6);
    p.set("nStsMode", value(m, "nStsMode"));
    p.set("stsSegmentNbr", value(m, "stsSegmentNbr"));
    p.set("stsSegmentLen", value(m, "stsSegmentLen"));
    return p.bytes();
}

QByteArray filterPacket(const QVariantMap &m)
{
    Packet p(7);
    p.set("filterCoeffX1000", value(m, "filterCoeffX1000"));
    return p.bytes();
}

QByteArray antennaPacket(const QVariantMap &m)
{
    Packet p(8);
    p.set("DeviceType", value(m, "deviceType"));
    p.set("rxAntIdA", value(m, "rxAntIdA", value(m, "rxAntId")));
    p.set("rxAntIdB", value(m, "rxAntIdB"));
    p.set("rxAntIdC", value(m, "rxAntIdC"));
    p.set("rxAntIdD", value(m, "rxAntIdD"));
    p.set("switchAnt0Io", value(m, "switchAnt0Io"));
    p.set("switchAnt0Polarity", value(m, "switchAnt0Polarity"));
    return p.bytes();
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
        lutPacket(3, merged, "nAoaLutEntryCnt", "aoaLut", "stAoaLutTbl", "angle", ".angle"),
        lutPacket(4, merged, "nEleLutEntryCnt", "eleLut", "stEleLutTbl", "angleX100", ".angleX100"),
        stsKeyIvPacket(merged),
        stsParamPacket(merged),
        filterPacket(merged),
        antennaPacket(merged),
    };
    QVector<SetPacket> packets;
    packets.reserve(9);
    for (int i = 0; i < 9; ++i) {
        const StructDef &def = *setPacketDefs().at(i);
        SetPacket p{def.command, QString::fromLatin1(def.structName), bytes[i]};
        fillCrc(p.bytes);
        packets.append(p);
    }
    return packets;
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
