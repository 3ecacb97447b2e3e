/*
 * Holds the table that ties each configuration key to its response field, its SET packet fields
 * and its default, with the lookups and conversions that work from it. The rows are built once, on
 * first use, and then shared read-only. readConfigField turns frame bytes into map values and
 * writeConfigEntries puts table entries back; both find element fields by joining a table prefix,
 * an index and a suffix from configEntryKeys. configInteger goes from the map to a number and
 * turns to the row only when the key is missing.
 */
#include "link/configschema.h"

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/layouts.h"

#include <cmath>

namespace uwb {
namespace {

using T = ConfigValueType;
using W = WriteRule;
constexpr quint8 Basic = cmd::GetBasicRsp;
constexpr quint8 Ext = cmd::GetExtRsp;
constexpr quint8 Ele = cmd::GetEleLutRsp;
constexpr quint8 Eui = cmd::GetEuiRsp;

// A write left out stays at command 0, meaning none, and the remaining members keep their declared
// defaults. The helpers below take a row by value and return the changed copy, so they can be
// nested around a row.
ConfigKeyDef row(QLatin1String key, T type, quint8 source, const char *field, ConfigWrite first = {},
                 ConfigWrite second = {})
{
    ConfigKeyDef d{key, type, source, field, {first, second}};
    return d;
}

ConfigKeyDef withDefault(ConfigKeyDef d, qint64 value)
{
    d.defaultValue = value;
    return d;
}

ConfigKeyDef withRule(ConfigKeyDef d, WriteRule rule)
{
    d.rule = rule;
    return d;
}

ConfigKeyDef text(ConfigKeyDef d, TextRule rule)
{
    d.text = rule;
    return d;
}

// The count bounds the loops of readConfigField and writeConfigEntries; an entry list left at 0
// would read as empty and write nothing.
ConfigKeyDef entries(ConfigKeyDef d, int count)
{
    d.entries = count;
    return d;
}

// Row order matters where keys share a source field, because the response encoder gives the field
// to the first key present: initMacAddr before respMacAddr, rxAntIdA before rxAntId.
QVector<ConfigKeyDef> makeSchema()
{
    namespace k = key;
    const quint8 Mac = cmd::SetMacAddr, Targets = cmd::SetTargetList, Ranging = cmd::SetRangingParam,
                 AoaLut = cmd::SetAoaLut, EleLut = cmd::SetEleLut, StsKeyIv = cmd::SetStsKeyIv,
                 StsParam = cmd::SetStsParam, Filter = cmd::SetFilterCoeff, Antenna = cmd::SetAntennaParam;
    // Field names are looked up as text, so they must match the layout's spelling, array count
    // included, as in "Verson[3]". The two MyMac rows have opposite rules, so for a given
    // deviceType only one of them supplies the address. Only retryBackoffMaxMs, dstwrRespTimeDelay
    // and dataRate have a default other than 0.
    QVector<ConfigKeyDef> s{
        text(row(k::firmwareVersion, T::Text, Basic, "Verson[3]"), TextRule::Version),
        text(row(k::buildDateText, T::Text, Basic, "BuildTime[4]"), TextRule::BuildDate),
        row(k::flashConfigEnable, T::Int, Basic, "flashConfigEnable"),
        row(k::deviceType, T::Int, Basic, "DeviceType", {Mac, "DeviceType"}, {Antenna, "DeviceType"}),
        withRule(row(k::initMacAddr, T::Int, Basic, "MyMac", {Mac, "MyMac"}), W::OwnMacInit),
        withRule(row(k::respMacAddr, T::Int, Basic, "MyMac", {Mac, "MyMac"}), W::OwnMacResp),
        row(k::maxRespNumber, T::Int, Basic, "maxRespNumber", {Targets, "maxRespNumber"}),
        entries(row(k::targets, T::EntryList, Ext, "targets", {Targets, "targets"}), kTargetEntryCount),
        row(k::rxAntDelay, T::Uint, Basic, "rxAntDelay"),
        row(k::txAntDelay, T::Uint, Basic, "txAntDelay"),
        row(k::rangingTimeInterval, T::Uint, Basic, "rangingTimeInterval", {Ranging, "rangingTimeInterval"}),
        withDefault(row(k::retryBackoffMaxMs, T::Uint, Basic, "retryBackoffMaxMs", {Ranging, "retryBackoffMaxMs"}), 5),
        withDefault(row(k::dstwrRespTimeDelay, T::Uint, Basic, "dstwrRespTimeDelay", {Ranging, "dstwrRespTimeDelay"}),
                    499200),
        row(k::rxAntIdA, T::Int, Basic, "rxAntIdA", {Antenna, "rxAntIdA"}),
        row(k::rxAntIdB, T::Int, Basic, "rxAntIdB", {Antenna, "rxAntIdB"}),
        row(k::rxAntIdC, T::Int, Basic, "rxAntIdC", {Antenna, "rxAntIdC"}),
        row(k::rxAntIdD, T::Int, Basic, "rxAntIdD", {Antenna, "rxAntIdD"}),
        withRule(row(k::rxAntId, T::Int, Basic, "rxAntIdA", {Antenna, "rxAntIdA"}), W::ReadBackOnly),
        row(k::switchAnt0Io, T::Int, Basic, "switchAnt0Io", {Antenna, "switchAnt0Io"}),
        row(k::switchAnt0Polarity, T::Int, Basic, "switchAnt0Polarity", {Antenna, "switchAnt0Polarity"}),
        row(k::uartProtocolVersion, T::Int, Basic, "uartProtocolVersion"),
        row(k::txPower, T::Int, Basic, "txPower", {Ranging, "txPower"}),
        row(k::nChannel, T::Int, Basic, "nChannel"),
        withRule(row(k::nPreambleIndex, T::Int, Basic, "nPreambleIndex", {Mac, "nPreambleIndex"}),
                 W::BaseUnlessResponder),
        row(k::nPreambleLen, T::Int, Basic, "nPreambleLen"),
        row(k::nSfdType, T::Int, Basic, "nSfdType"),
        withDefault(row(k::dataRate, T::Int, Basic, "dataRate", {Ranging, "dataRate"}), 15),
        row(k::nStsMode, T::Int, Basic, "nStsMode", {StsParam, "nStsMode"}),
        row(k::stsSegmentNbr, T::Int, Basic, "stsSegmentNbr", {StsParam, "stsSegmentNbr"}),
        row(k::stsSegmentLen, T::Int, Basic, "stsSegmentLen", {StsParam, "stsSegmentLen"}),
        text(row(k::nStsKeyHex, T::Text, Basic, "nStsKey[16]", {StsKeyIv, "nStsKey[16]"}), TextRule::Hex),
        text(row(k::nStsIvHex, T::Text, Basic, "nStsIv[16]", {StsKeyIv, "nStsIv[16]"}), TextRule::Hex),
        row(k::nRfGainOffset, T::IntList, Basic, "nRfGainOffset[4]"),
        row(k::n38p4TuneC0, T::Int, Basic, "n38p4TuneC0"),
        row(k::n38p4TuneCoarse, T::Int, Basic, "n38p4TuneCoarse"),
        row(k::antDelayVersion, T::Int, Basic, "antDelayVersion"),
        row(k::rssiLutLna, T::Int, Basic, "rssiLutLna"),
        row(k::rssiLutReserved, T::Int, Basic, "rssiLutReserved"),
        row(k::rssiLutMixer, T::IntList, Basic, "rssiLutMixer[5]"),
        row(k::rssiLutS1, T::IntList, Basic, "rssiLutS1[3]"),
        row(k::rssiLutS2, T::IntList, Basic, "rssiLutS2[3]"),
        row(k::rssiLutS3, T::IntList, Basic, "rssiLutS3[3]"),
        // The extended response's count, not the basic copy; not limited.
        row(k::nAoaLutEntryCnt, T::Int, Ext, "nAoaLutEntryCnt", {AoaLut, "nAoaLutEntryCnt"}),
        row(k::filterCoeffX1000, T::Int, Basic, "filterCoeffX1000", {Filter, "filterCoeffX1000"}),
        entries(row(k::aoaLut, T::EntryList, Ext, "stAoaLutTbl", {AoaLut, "stAoaLutTbl"}), kLutEntryCount),
        row(k::nEleLutEntryCnt, T::Int, Ele, "nEleLutEntryCnt", {EleLut, "nEleLutEntryCnt"}),
        entries(row(k::eleLut, T::EntryList, Ele, "stEleLutTbl", {EleLut, "stEleLutTbl"}), kLutEntryCount),
        text(row(k::euiHex, T::Text, Eui, "Eui[8]"), TextRule::Hex),
    };
    // Sets the two members that have no helper above. The read limit keeps the elevation count
    // from exceeding the number of entries eleLut holds.
    for (ConfigKeyDef &d : s) {
        if (d.key == k::rxAntIdA)
            d.defaultKey = k::rxAntId; // antenna A falls back to its second copy
        else if (d.key == k::nEleLutEntryCnt)
            d.readLimit = kLutEntryCount;
    }
    return s;
}

} // namespace

const QVector<ConfigKeyDef> &configSchema()
{
    // A local static is initialised once, on the first call, even with several threads. The vector
    // does not change afterwards, so the pointers configKeyDef returns stay valid while the
    // program runs.
    static const QVector<ConfigKeyDef> schema = makeSchema();
    return schema;
}

const ConfigKeyDef *configKeyDef(QLatin1String key)
{
    for (const ConfigKeyDef &d : configSchema()) {
        if (d.key == key)
            return &d;
    }
    return nullptr;
}

const QVector<ConfigEntryKeyDef> &configEntryKeys()
{
    namespace e = key::entry;
    // An element key is unique only together with its list: reserved stands under all three lists
    // and deltaPhase under two.
    static const QVector<ConfigEntryKeyDef> keys{
        {key::targets, e::mac, ".Mac"},
        {key::targets, e::preambleIndex, ".preambleIndex"},
        {key::targets, e::reserved, ".reserved"},
        {key::aoaLut, e::angle, ".angle"},
        {key::aoaLut, e::reserved, ".reserved"},
        {key::aoaLut, e::deltaPhase, ".deltaPhase"},
        {key::eleLut, e::angleX100, ".angleX100"},
        {key::eleLut, e::reserved, ".reserved"},
        {key::eleLut, e::deltaPhase, ".deltaPhase"},
    };
    return keys;
}

qint64 toConfigInteger(const QVariant &v)
{
    const auto fromDouble = [](double d) -> qint64 {
        // Casting a double outside the qint64 range is undefined behaviour. The bound of 9.2e18
        // lies just below 2^63, which is about 9.223e18.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(d);
    };
    // Floating-point values are handled first because QVariant's own integer conversion would
    // round them, making 2.9 a 3.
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
    // Reached by text with a fraction or an exponent: "12.7" fails both integer conversions, reads
    // as 12.7 and gives 12.
    const double d = v.toDouble(&ok);
    return ok ? fromDouble(d) : 0;
}

qint64 configInteger(const QVariantMap &map, QLatin1String key)
{
    const auto it = map.constFind(key);
    // A present key wins even when its value does not convert: dataRate set to "abc" gives 0,
    // while a missing dataRate gives 15.
    if (it != map.cend())
        return toConfigInteger(it.value());
    const ConfigKeyDef *def = configKeyDef(key);
    if (!def)
        return 0;
    // The other key is resolved with its own fallback: without rxAntIdA the value is that of
    // rxAntId, and without both it is 0. A chain of default keys must not lead back to its start,
    // or this call would not end.
    if (!def->defaultKey.isEmpty())
        return configInteger(map, def->defaultKey);
    return def->defaultValue;
}

QByteArray entryFieldName(const char *table, int i, const char *suffix)
{
    return QByteArray(table) + '[' + QByteArray::number(i) + ']' + suffix;
}

QVariant readConfigField(const QByteArray &frame, const StructDef &def, const ConfigKeyDef &k, const char *field)
{
    if (k.type == ConfigValueType::EntryList) {
        QVariantList list;
        list.reserve(k.entries);
        // Reads the full table whatever the entry count field says, so the list has k.entries
        // elements.
        for (int i = 0; i < k.entries; ++i) {
            QVariantMap entry;
            for (const ConfigEntryKeyDef &e : configEntryKeys()) {
                // The name built below is a temporary that lives until the end of the whole
                // statement, long enough for the QLatin1String that only points into it.
                if (e.list == k.key)
                    entry.insert(e.key, int(readField(frame, fieldOf(def, QLatin1String(entryFieldName(field, i, e.fieldSuffix))))));
            }
            list.append(entry);
        }
        return list;
    }
    const FieldDef &f = fieldOf(def, QLatin1String(field));
    switch (k.type) {
    // Keeps large 32-bit values positive: 0xFFFFFFFF gives 4294967295 here, where int would give
    // -1.
    case ConfigValueType::Uint: return uint(readField(frame, f));
    case ConfigValueType::Int: return int(readField(frame, f));
    case ConfigValueType::IntList: {
        QVariantList list;
        for (int i = 0; i < f.count; ++i)
            list.append(int(readField(frame, f, i)));
        return list;
    }
    // Text leaves the switch for the hex conversion below; entry lists have already returned
    // above.
    case ConfigValueType::Text:
    case ConfigValueType::EntryList: break;
    }
    // Takes the bytes straight from the frame in their order, two digits each: 0x0A 0xFF gives
    // "0AFF". The text rule is not consulted, so version and build date have to be formed by the
    // caller.
    return QString::fromLatin1(frame.mid(f.offset, f.byteSize()).toHex().toUpper());
}

void writeConfigEntries(QByteArray &frame, const StructDef &def, const ConfigKeyDef &k, const char *field,
                        const QVariant &value)
{
    const QVariantList list = value.toList();
    // Stops at the shorter of table and list.
    for (int i = 0; i < k.entries && i < list.size(); ++i) {
        const QVariantMap entry = list.at(i).toMap();
        for (const ConfigEntryKeyDef &e : configEntryKeys()) {
            if (e.list != k.key)
                continue;
            // An element key missing from a present entry writes 0 over what the frame held,
            // unlike a slot with no entry at all.
            const auto it = entry.constFind(e.key);
            writeField(frame, fieldOf(def, QLatin1String(entryFieldName(field, i, e.fieldSuffix))),
                       it == entry.cend() ? 0 : toConfigInteger(it.value()));
        }
    }
}

} // namespace uwb
