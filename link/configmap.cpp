#include "link/configmap.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QStringList>
#include <QVariantList>

namespace uwb {
namespace {

// Scalar configuration keys that carry one basic-response field under the same name, with
// the map's value type: Uint for 32-bit unsigned values, Int for the rest (sign per the table).
enum class KeyType { Int, Uint };
struct ScalarKey { const char *key; const char *field; KeyType type; };

const ScalarKey kBasicScalars[] = {
    {"flashConfigEnable", "flashConfigEnable", KeyType::Int},
    {"deviceType", "DeviceType", KeyType::Int},
    {"initMacAddr", "MyMac", KeyType::Int},
    {"respMacAddr", "MyMac", KeyType::Int},
    {"maxRespNumber", "maxRespNumber", KeyType::Int},
    {"rxAntDelay", "rxAntDelay", KeyType::Uint},
    {"txAntDelay", "txAntDelay", KeyType::Uint},
    {"rangingTimeInterval", "rangingTimeInterval", KeyType::Uint},
    {"retryBackoffMaxMs", "retryBackoffMaxMs", KeyType::Uint},
    {"dstwrRespTimeDelay", "dstwrRespTimeDelay", KeyType::Uint},
    {"rxAntIdA", "rxAntIdA", KeyType::Int},
    {"rxAntIdB", "rxAntIdB", KeyType::Int},
    {"rxAntIdC", "rxAntIdC", KeyType::Int},
    {"rxAntIdD", "rxAntIdD", KeyType::Int},
    {"rxAntId", "rxAntIdA", KeyType::Int},
    {"switchAnt0Io", "switchAnt0Io", KeyType::Int},
    {"switchAnt0Polarity", "switchAnt0Polarity", KeyType::Int},
    {"uartProtocolVersion", "uartProtocolVersion", KeyType::Int},
    {"txPower", "txPower", KeyType::Int},
    {"nChannel", "nChannel", KeyType::Int},
    {"nPreambleIndex", "nPreambleIndex", KeyType::Int},
    {"nPreambleLen", "nPreambleLen", KeyType::Int},
    {"nSfdType", "nSfdType", KeyType::Int},
    {"dataRate", "dataRate", KeyType::Int},
    {"nStsMode", "nStsMode", KeyType::Int},
    {"stsSegmentNbr", "stsSegmentNbr", KeyType::Int},
    {"stsSegmentLen", "stsSegmentLen", KeyType::Int},
    {"n38p4TuneC0", "n38p4TuneC0", KeyType::Int},
    {"n38p4TuneCoarse", "n38p4TuneCoarse", KeyType::Int},
    {"antDelayVersion", "antDelayVersion", KeyType::Int},
    {"rssiLutLna", "rssiLutLna", KeyType::Int},
    {"rssiLutReserved", "rssiLutReserved", KeyType::Int},
    {"filterCoeffX1000", "filterCoeffX1000", KeyType::Int},
};

// List keys of int elements, one per element of a basic-response array.
struct ListKey { const char *key; const char *field; };
const ListKey kBasicLists[] = {
    {"nRfGainOffset", "nRfGainOffset[4]"},
    {"rssiLutMixer", "rssiLutMixer[5]"},
    {"rssiLutS1", "rssiLutS1[3]"},
    {"rssiLutS2", "rssiLutS2[3]"},
    {"rssiLutS3", "rssiLutS3[3]"},
};

// Table entries: the element-map keys and the shown field suffixes they come from.
struct EntryKey { const char *key; const char *suffix; };
const EntryKey kTargetKeys[] = {{"mac", ".Mac"}, {"preambleIndex", ".preambleIndex"}, {"reserved", ".reserved"}};
const EntryKey kAoaKeys[] = {{"angle", ".angle"}, {"reserved", ".reserved"}, {"deltaPhase", ".deltaPhase"}};
const EntryKey kEleKeys[] = {{"angleX100", ".angleX100"}, {"reserved", ".reserved"}, {"deltaPhase", ".deltaPhase"}};

const FieldDef &fieldOf(quint8 command, const char *name)
{
    return *findField(*structDefForCommand(command), QLatin1String(name));
}

qint64 get(const QByteArray &frame, quint8 command, const char *name, int element = 0)
{
    return readField(frame, fieldOf(command, name), element);
}

QByteArray entryFieldName(const char *table, int i, const char *suffix)
{
    return QByteArray(table) + '[' + QByteArray::number(i) + ']' + suffix;
}

template <size_t N>
QVariantList readEntries(const QByteArray &frame, quint8 command, const char *table, int count,
                         const EntryKey (&keys)[N])
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVariantMap entry;
        for (const EntryKey &k : keys)
            entry.insert(QLatin1String(k.key),
                         int(get(frame, command, entryFieldName(table, i, k.suffix).constData())));
        list.append(entry);
    }
    return list;
}

template <size_t N>
void writeEntries(QByteArray &frame, quint8 command, const char *table, int count, const QVariant &listValue,
                  const EntryKey (&keys)[N])
{
    const QVariantList list = listValue.toList();
    for (int i = 0; i < count && i < list.size(); ++i) {
        const QVariantMap entry = list.at(i).toMap();
        for (const EntryKey &k : keys)
            setField(frame, command, QLatin1String(entryFieldName(table, i, k.suffix)),
                     entry.value(QLatin1String(k.key)).toLongLong());
    }
}

QString hexUpper(const QByteArray &frame, const FieldDef &f)
{
    return QString::fromLatin1(frame.mid(f.offset, f.byteSize()).toHex().toUpper());
}

void writeHexBytes(QByteArray &frame, const FieldDef &f, const QVariant &text)
{
    const QByteArray bytes = QByteArray::fromHex(text.toString().toLatin1());
    for (int i = 0; i < f.count && i < bytes.size(); ++i)
        writeField(frame, f, static_cast<quint8>(bytes.at(i)), i);
}

qint64 num(const QVariantMap &m, const char *key) { return m.value(QLatin1String(key)).toLongLong(); }

// The own address has two keys; the one set wins over an absent one.
qint64 ownMac(const QVariantMap &config)
{
    return config.contains(QLatin1String("initMacAddr")) ? num(config, "initMacAddr") : num(config, "respMacAddr");
}

} // namespace

QString firmwareVersionText(quint8 a, quint8 b, quint8 c)
{
    return QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c);
}

QString buildDateText(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    const int year = b0 + 256 * b1;
    const bool compactFits = b1 >= 1 && b1 <= 12 && b0 <= 99;
    bool compact = false;
    if (year >= 2000 && year <= 2199 && b2 >= 1 && b2 <= 12) {
        if (b3 >= 1 && b3 <= 31)
            return QStringLiteral("%1/%2/%3").arg(year).arg(b2).arg(b3);
        compact = compactFits;
    } else {
        compact = compactFits && b2 >= 1 && b2 <= 31;
    }
    if (compact) {
        if (b3 > 23)
            return QStringLiteral("%1/%2/%3").arg(2000 + b0).arg(b1).arg(b2);
        return QStringLiteral("%1/%2/%3 %4:00").arg(2000 + b0).arg(b1).arg(b2).arg(b3);
    }
    // Written 0x.. with lower-case digits and then upper-cased as a whole, hence 0X.
    return QString::asprintf("0x%02x%02x%02x%02x", b0, b1, b2, b3).toUpper();
}

QVariantMap buildConfigMap(const QByteArray &basic, const QByteArray &ext)
{
    const quint8 B = cmd::GetBasicRsp;
    const quint8 X = cmd::GetExtRsp;
    if (basic.size() < minimumLengthForCommand(cmd::GetBasicRsp) || ext.size() < minimumLengthForCommand(cmd::GetExtRsp))
        return {};
    if (get(basic, B, "MyMac") != get(ext, X, "MyMac") || get(basic, B, "DeviceType") != get(ext, X, "DeviceType"))
        return {};

    QVariantMap map;
    const FieldDef &version = fieldOf(B, "Verson[3]");
    map.insert(QStringLiteral("firmwareVersion"),
               firmwareVersionText(quint8(readField(basic, version, 0)), quint8(readField(basic, version, 1)),
                                   quint8(readField(basic, version, 2))));
    const FieldDef &build = fieldOf(B, "BuildTime[4]");
    map.insert(QStringLiteral("buildDateText"),
               buildDateText(quint8(readField(basic, build, 0)), quint8(readField(basic, build, 1)),
                             quint8(readField(basic, build, 2)), quint8(readField(basic, build, 3))));
    for (const ScalarKey &k : kBasicScalars) {
        const qint64 v = get(basic, B, k.field);
        if (k.type == KeyType::Uint)
            map.insert(QLatin1String(k.key), uint(v));
        else
            map.insert(QLatin1String(k.key), int(v));
    }
    for (const ListKey &k : kBasicLists) {
        const FieldDef &f = fieldOf(B, k.field);
        QVariantList list;
        for (int i = 0; i < f.count; ++i)
            list.append(int(readField(basic, f, i)));
        map.insert(QLatin1String(k.key), list);
    }
    map.insert(QStringLiteral("nStsKeyHex"), hexUpper(basic, fieldOf(B, "nStsKey[16]")));
    map.insert(QStringLiteral("nStsIvHex"), hexUpper(basic, fieldOf(B, "nStsIv[16]")));
    map.insert(QStringLiteral("targets"), readEntries(ext, X, "targets", kTargetEntryCount, kTargetKeys));
    map.insert(QStringLiteral("nAoaLutEntryCnt"), int(get(ext, X, "nAoaLutEntryCnt")));
    map.insert(QStringLiteral("aoaLut"), readEntries(ext, X, "stAoaLutTbl", kLutEntryCount, kAoaKeys));
    return map;
}

bool mergeElevationLut(const QByteArray &ele, QVariantMap &map)
{
    if (ele.size() < minimumLengthForCommand(cmd::GetEleLutRsp))
        return false;
    if (quint8(ele.at(0)) != kHeader0 || quint8(ele.at(1)) != kHeader1 || quint8(ele.at(kCommandOffset)) != cmd::GetEleLutRsp)
        return false;
    const int length = readU16(ele, kLengthOffset);
    if (isValidFrameLength(length) && length != ele.size())
        return false;
    if (!frameCrcOk(ele))
        return false;
    const quint8 E = cmd::GetEleLutRsp;
    map.insert(QStringLiteral("nEleLutEntryCnt"), int(qMin<qint64>(get(ele, E, "nEleLutEntryCnt"), kLutEntryCount)));
    map.insert(QStringLiteral("eleLut"), readEntries(ele, E, "stEleLutTbl", kLutEntryCount, kEleKeys));
    return true;
}

bool validateConfigResponse(const QByteArray &frame, quint8 command, int minLength)
{
    return frame.size() >= minLength && frame.size() >= kMinFrameLength && quint8(frame.at(0)) == kHeader0
        && quint8(frame.at(1)) == kHeader1 && quint8(frame.at(kCommandOffset)) == command
        && readU16(frame, kLengthOffset) == frame.size() && frameCrcOk(frame);
}

QByteArray encodeBasicResponse(const QVariantMap &config)
{
    const quint8 B = cmd::GetBasicRsp;
    QByteArray f = blankFrame(B);
    for (const ScalarKey &k : kBasicScalars) {
        if (config.contains(QLatin1String(k.key)))
            setField(f, B, QLatin1String(k.field), num(config, k.key));
    }
    // Antenna A has two keys; the one set wins over an absent one.
    setField(f, B, QLatin1String("MyMac"),
             ownMac(config));
    setField(f, B, QLatin1String("rxAntIdA"),
             config.contains(QLatin1String("rxAntIdA")) ? num(config, "rxAntIdA") : num(config, "rxAntId"));
    for (const ListKey &k : kBasicLists) {
        const FieldDef &field = fieldOf(B, k.field);
        const QVariantList list = config.value(QLatin1String(k.key)).toList();
        for (int i = 0; i < field.count && i < list.size(); ++i)
            writeField(f, field, list.at(i).toLongLong(), i);
    }
    const QStringList version = config.value(QStringLiteral("firmwareVersion")).toString().split(QLatin1Char('.'));
    const FieldDef &verson = fieldOf(B, "Verson[3]");
    for (int i = 0; i < 3 && i < version.size(); ++i)
        writeField(f, verson, version.at(i).toInt(), i);
    const QVariantList buildTime = config.value(QStringLiteral("buildTime")).toList();
    const FieldDef &build = fieldOf(B, "BuildTime[4]");
    for (int i = 0; i < 4 && i < buildTime.size(); ++i)
        writeField(f, build, buildTime.at(i).toLongLong(), i);
    writeHexBytes(f, fieldOf(B, "nStsKey[16]"), config.value(QStringLiteral("nStsKeyHex")));
    writeHexBytes(f, fieldOf(B, "nStsIv[16]"), config.value(QStringLiteral("nStsIvHex")));
    setField(f, B, QLatin1String("targetCount"), num(config, "targetCount"));
    setField(f, B, QLatin1String("nAoaLutEntryCnt"), num(config, "nAoaLutEntryCnt"));
    fillCrc(f);
    return f;
}

QByteArray encodeExtResponse(const QVariantMap &config)
{
    const quint8 X = cmd::GetExtRsp;
    QByteArray f = blankFrame(X);
    setField(f, X, QLatin1String("DeviceType"), num(config, "deviceType"));
    setField(f, X, QLatin1String("MyMac"),
             ownMac(config));
    setField(f, X, QLatin1String("targetCount"), num(config, "targetCount"));
    setField(f, X, QLatin1String("nAoaLutEntryCnt"), num(config, "nAoaLutEntryCnt"));
    writeEntries(f, X, "targets", kTargetEntryCount, config.value(QStringLiteral("targets")), kTargetKeys);
    writeEntries(f, X, "stAoaLutTbl", kLutEntryCount, config.value(QStringLiteral("aoaLut")), kAoaKeys);
    fillCrc(f);
    return f;
}

QByteArray encodeEleLutResponse(const QVariantMap &config)
{
    const quint8 E = cmd::GetEleLutRsp;
    QByteArray f = blankFrame(E);
    setField(f, E, QLatin1String("DeviceType"), num(config, "deviceType"));
    setField(f, E, QLatin1String("MyMac"),
             ownMac(config));
    setField(f, E, QLatin1String("nEleLutEntryCnt"), num(config, "nEleLutEntryCnt"));
    writeEntries(f, E, "stEleLutTbl", kLutEntryCount, config.value(QStringLiteral("eleLut")), kEleKeys);
    fillCrc(f);
    return f;
}

QByteArray encodeEuiResponse(const QVariantMap &config)
{
    const quint8 U = cmd::GetEuiRsp;
    QByteArray f = blankFrame(U);
    writeHexBytes(f, fieldOf(U, "Eui[8]"), config.value(QStringLiteral("euiHex")));
    fillCrc(f);
    return f;
}

} // namespace uwb
