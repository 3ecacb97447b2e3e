#include "link/setpackets.h"

#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/frame.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QStringList>
#include <QVariantList>

namespace uwb {
namespace {

// Counted in bytes; the hex text has twice as many digits, 32.
constexpr int kStsFieldLength = 16;

qint64 value(const QVariantMap &m, QLatin1String key) { return configInteger(m, key); }
// A key missing from the entry counts as 0, so incomplete entries can still be read.
qint64 entryValue(const QVariantMap &e, QLatin1String key)
{
    const auto it = e.constFind(key);
    return it == e.cend() ? 0 : toConfigInteger(it.value());
}

// These casts keep the low bits and don't clamp: -1 becomes 255 here and 65535 in u16.
quint8 u8(qint64 v) { return static_cast<quint8>(v); }
quint16 u16(qint64 v) { return static_cast<quint16>(v); }
quint32 u32(qint64 v) { return static_cast<quint32>(v); }
// Going through quint8 first lets a signed byte be given either way: 250 and -6 both come out as
// -6.
qint8 i8(qint64 v) { return static_cast<qint8>(static_cast<quint8>(v)); }

// Writes one key into the packet fields the schema names for this packet.
void writeKey(QByteArray &packet, const StructDef &def, const ConfigKeyDef &k, const char *fieldName,
              const QVariantMap &base, const QVariantMap &merged)
{
    // The role comes from the merged values, so a role changed by the caller already decides which
    // fields are written in this same build.
    const quint8 deviceType = u8(value(merged, key::deviceType));
    const QVariantMap *source = &merged;
    switch (k.rule) {
    case WriteRule::ReadBackOnly: return;
    // This rule and the next exclude each other: device type 1 writes the first kind of key, any
    // other type the second. The key that is skipped leaves its field as blankFrame made it.
    case WriteRule::OwnMacInit:
        if (deviceType != 1)
            return;
        break;
    case WriteRule::OwnMacResp:
        if (deviceType == 1)
            return;
        break;
    // Device type 0 takes the merged value and every other type the base value, so a caller's
    // change to such a key has no effect there.
    case WriteRule::BaseUnlessResponder:
        // An initiator keeps the preamble index the module reported.
        if (deviceType != 0)
            source = &base;
        break;
    case WriteRule::Plain: break;
    }

    // Lists have their own writer and must leave before the lookup of a single field below.
    if (k.type == ConfigValueType::EntryList) {
        writeConfigEntries(packet, def, k, fieldName, source->value(k.key));
        return;
    }
    const FieldDef &f = fieldOf(def, QLatin1String(fieldName));
    if (k.type == ConfigValueType::Text) {
        // Exactly 16 bytes or none: a half-typed key must not be sent as a shorter one.
        bool ok = false;
        // If the text doesn't parse, ok is false, the loop writes nothing and the field keeps its
        // blankFrame content. The loop is also bounded by the field's own count.
        const QByteArray bytes = hexTo16Bytes(source->value(k.key).toString(), &ok);
        for (int i = 0; ok && i < f.count && i < bytes.size(); ++i)
            writeField(packet, f, quint8(bytes.at(i)), i);
        return;
    }
    writeField(packet, f, value(*source, k.key));
}

QByteArray buildPacket(const StructDef &def, const QVariantMap &base, const QVariantMap &merged)
{
    QByteArray packet = blankFrame(def);
    for (const ConfigKeyDef &k : configSchema()) {
        // There is no break after a match, since one key may write several fields of the same
        // packet.
        for (const ConfigWrite &w : k.writes) {
            if (w.command == def.command)
                writeKey(packet, def, k, w.field, base, merged);
        }
    }
    // Must stay after all writes, because the checksum covers the fields they change.
    fillCrc(packet);
    return packet;
}

QString hex4(quint16 v)
{
    QString s = QStringLiteral("0x");
    hextext::appendHex(s, v, 4);
    return s;
}

} // namespace

// The override wins for keys in both maps, keys only in the base stay, and keys only in the
// override are added. Neither input is changed.
QVariantMap mergeConfig(const QVariantMap &base, const QVariantMap &override)
{
    QVariantMap merged = base;
    for (auto it = override.cbegin(); it != override.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// Packets follow the order of setPacketDefs. The single apply picks its packet by index from this
// list, so the order is part of the contract.
QVector<SetPacket> buildSetPackets(const QVariantMap &base, const QVariantMap &merged)
{
    QVector<SetPacket> packets;
    packets.reserve(setPacketDefs().size());
    for (const StructDef *def : setPacketDefs())
        packets.append(SetPacket{def->command, QString::fromLatin1(def->structName), buildPacket(*def, base, merged)});
    return packets;
}

QString configSummary(const QVariantMap &m)
{
    const quint8 deviceType = u8(value(m, key::deviceType));
    const quint8 maxResp = u8(value(m, key::maxRespNumber));
    QStringList targets;
    // A missing or unsuitable value converts to an empty list, which prints as "targets=[]".
    const QVariantList list = m.value(key::targets).toList();
    for (int i = 0; i < kTargetEntryCount && i < list.size(); ++i) {
        const QVariantMap t = list.at(i).toMap();
        const quint16 mac = u16(entryValue(t, key::entry::mac));
        // An entry with MAC 0 is listed only while its index is below maxResp. With maxResp 1, an
        // empty entry 0 appears and an empty entry 1 doesn't; an entry with a MAC appears in
        // either case.
        if (mac != 0 || i < maxResp)
            targets << QStringLiteral("%1:%2/pi=%3").arg(i).arg(hex4(mac)).arg(i8(entryValue(t, key::entry::preambleIndex)));
    }
    QStringList items;
    // Only device type 1 reads as INIT; every other value reads as RESP, with the raw number
    // printed next to it.
    items << (deviceType == 1 ? QStringLiteral("role=INIT") : QStringLiteral("role=RESP"))
          << QStringLiteral("deviceType=%1").arg(deviceType)
          << QStringLiteral("initMac=%1").arg(hex4(u16(value(m, key::initMacAddr))))
          << QStringLiteral("respMac=%1").arg(hex4(u16(value(m, key::respMacAddr))))
          << QStringLiteral("channel=%1").arg(u8(value(m, key::nChannel)))
          << QStringLiteral("preIdx=%1").arg(u8(value(m, key::nPreambleIndex)))
          << QStringLiteral("psr=%1").arg(u8(value(m, key::nPreambleLen)))
          << QStringLiteral("dataRate=%1").arg(u8(value(m, key::dataRate)))
          << QStringLiteral("txPower=%1").arg(i8(value(m, key::txPower)))
          // 32-bit and 16-bit values are shown at their own width, not cut to a byte.
          << QStringLiteral("intervalMs=%1").arg(u32(value(m, key::rangingTimeInterval)))
          << QStringLiteral("backoffMaxMs=%1").arg(u32(value(m, key::retryBackoffMaxMs)))
          << QStringLiteral("respDelay=%1").arg(u32(value(m, key::dstwrRespTimeDelay)))
          << QStringLiteral("stsMode=%1").arg(u8(value(m, key::nStsMode)))
          << QStringLiteral("stsNbr=%1").arg(u8(value(m, key::stsSegmentNbr)))
          << QStringLiteral("stsLen=%1").arg(u8(value(m, key::stsSegmentLen)))
          << QStringLiteral("filter=%1").arg(u16(value(m, key::filterCoeffX1000)))
          << QStringLiteral("ant=A%1/B%2/C%3/D%4")
                 .arg(u8(value(m, key::rxAntIdA)))
                 .arg(u8(value(m, key::rxAntIdB)))
                 .arg(u8(value(m, key::rxAntIdC)))
                 .arg(u8(value(m, key::rxAntIdD)))
          << QStringLiteral("ant0Io=%1").arg(u8(value(m, key::switchAnt0Io)))
          << QStringLiteral("ant0Pol=%1").arg(u8(value(m, key::switchAnt0Polarity)))
          << QStringLiteral("stsIv=%1").arg(m.value(key::nStsIvHex).toString().trimmed().toUpper())
          << QStringLiteral("maxResp=%1").arg(maxResp)
          << QStringLiteral("targets=[%1]").arg(targets.join(QLatin1Char(';')))
          << QStringLiteral("aoaCnt=%1").arg(u8(value(m, key::nAoaLutEntryCnt)))
          << QStringLiteral("eleCnt=%1").arg(u8(value(m, key::nEleLutEntryCnt)));
    return items.join(QLatin1Char(' '));
}

QString setPacketHexForLog(const SetPacket &p)
{
    // The packet's own command byte says where its key bytes are.
    return frameHexMasked(p.bytes);
}

// Separators are skipped, so "AA BB" and "AA:BB" read alike. A leading "0x" isn't understood as a
// prefix: its 0 counts as a digit, so "0x" plus 32 digits makes 33 and is rejected.
QByteArray hexTo16Bytes(const QString &text, bool *ok)
{
    QByteArray digits;
    for (const QChar c : text.trimmed()) {
        // isDigit also accepts digits of other scripts, which would not survive the cast to char,
        // hence the ASCII limit.
        if (c.isDigit() && c.unicode() < 128)
            digits += char(c.unicode());
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            digits += char(c.unicode());
    }
    const bool good = digits.size() == 2 * kStsFieldLength;
    // Callers may pass null for ok and rely on the empty result instead.
    if (ok)
        *ok = good;
    return good ? QByteArray::fromHex(digits) : QByteArray();
}

QString setStatusText(int status)
{
    switch (status) {
    case setstatus::Ok: return QStringLiteral("ok");
    case setstatus::BadLength: return QStringLiteral("wrong length");
    case setstatus::BadCrc: return QStringLiteral("CRC mismatch");
    case setstatus::Unsupported: return QStringLiteral("unsupported command");
    default: return QStringLiteral("unknown status");
    }
}

QString setPacketTitle(quint8 command)
{
    const QString code = QStringLiteral("0x") + QString::number(command, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    const StructDef *def = setPacketDefForCommand(command);
    if (!def)
        return code;
    // The structure name is "SET_RANGING_PARAM(0x06)".
    QString name = QLatin1String(def->structName);
    name.truncate(name.indexOf(QLatin1Char('(')));
    return code + QLatin1Char(' ') + name;
}

} // namespace uwb
