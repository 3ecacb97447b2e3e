/*
 * Converts between the module's configuration responses and the key map by walking the schema
 * rows, so a key's place in a frame comes from its row. Reading goes from a length and identity
 * check through readKeys to readKey. Encoding starts from a blank frame, lets encodeResponse write
 * the keys that are present, and fills the CRC last. The elevation table arrives in a frame of its
 * own and is merged into an existing map once that frame has passed its checks.
 */
#include "link/configmap.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QStringList>
#include <QVariantList>

namespace uwb {
namespace {

// The lookup result is dereferenced as it is, so the command must be one that has a layout.
const StructDef &structOf(quint8 command) { return *structDefForCommand(command); }

qint64 get(const QByteArray &frame, quint8 command, const char *name)
{
    return readField(frame, fieldOf(structOf(command), QLatin1String(name)));
}

// One key's value as the response carries it.
QVariant readKey(const QByteArray &frame, const ConfigKeyDef &k)
{
    const StructDef &def = structOf(k.sourceCommand);
    // These two texts combine several bytes of one field; other values go through the reader
    // shared with the schema.
    if (k.text == TextRule::Version || k.text == TextRule::BuildDate) {
        const FieldDef &f = fieldOf(def, QLatin1String(k.sourceField));
        const auto byte = [&](int i) { return quint8(readField(frame, f, i)); };
        return k.text == TextRule::Version ? firmwareVersionText(byte(0), byte(1), byte(2))
                                           : buildDateText(byte(0), byte(1), byte(2), byte(3));
    }
    const QVariant v = readConfigField(frame, def, k, k.sourceField);
    // A negative limit means none. Only nEleLutEntryCnt has one, so a count above the table size
    // is stored as the table size.
    if (k.readLimit >= 0 && v.toLongLong() > k.readLimit)
        return int(k.readLimit);
    return v;
}

// Two keys may read the same field: initMacAddr and respMacAddr both receive MyMac.
void readKeys(const QByteArray &frame, quint8 command, QVariantMap &map)
{
    for (const ConfigKeyDef &k : configSchema()) {
        if (k.sourceCommand == command)
            map.insert(k.key, readKey(frame, k));
    }
}

void writeHexBytes(QByteArray &frame, const FieldDef &f, const QVariant &text)
{
    // fromHex skips characters that are not hex digits. Text shorter than the field leaves the
    // remaining bytes alone, and longer text is cut off at the field's count.
    const QByteArray bytes = QByteArray::fromHex(text.toString().toLatin1());
    for (int i = 0; i < f.count && i < bytes.size(); ++i)
        writeField(frame, f, static_cast<quint8>(bytes.at(i)), i);
}

void writeKey(QByteArray &frame, const StructDef &def, const ConfigKeyDef &k, const QVariant &v)
{
    // Entry lists must leave before the field lookup, because their sourceField is only a table
    // prefix.
    if (k.type == ConfigValueType::EntryList) {
        writeConfigEntries(frame, def, k, k.sourceField, v);
        return;
    }
    // The dereference relies on encodeResponse having found this same field in def before the
    // call.
    const FieldDef &f = *findField(def, QLatin1String(k.sourceField));
    if (k.type == ConfigValueType::IntList) {
        const QVariantList list = v.toList();
        for (int i = 0; i < f.count && i < list.size(); ++i)
            writeField(frame, f, list.at(i).toLongLong(), i);
    } else if (k.type != ConfigValueType::Text) {
        writeField(frame, f, v.toLongLong());
    } else if (k.text == TextRule::Hex) {
        writeHexBytes(frame, f, v);
    } else if (k.text == TextRule::Version) {
        // "1.2.3" writes 1, 2 and 3; a part that is not a number writes 0.
        const QStringList version = v.toString().split(QLatin1Char('.'));
        for (int i = 0; i < f.count && i < version.size(); ++i)
            writeField(frame, f, version.at(i).toInt(), i);
    }
    // The build date text is not parsed back; the encoder takes the raw bytes (buildTime).
}

// The inverse of the map builder for one response. A key is written into every field of this
// structure that carries its source field's name (DeviceType and MyMac stand in all three
// configuration responses); where two keys share a field, the first one present wins.
QByteArray encodeResponse(quint8 command, const QVariantMap &config)
{
    const StructDef &def = structOf(command);
    QByteArray f = blankFrame(def);
    // Holds the fields already filled, compared by address. With initMacAddr and respMacAddr both
    // present, the former comes first in the schema and sets MyMac.
    QVector<const FieldDef *> written;
    for (const ConfigKeyDef &k : configSchema()) {
        const auto it = config.constFind(k.key);
        if (it == config.cend())
            continue;
        const char *probe = k.sourceField;
        if (k.type == ConfigValueType::EntryList) {
            if (k.sourceCommand != command)
                continue;
            probe = nullptr;
        }
        const FieldDef *field = probe ? findField(def, QLatin1String(probe)) : nullptr;
        if (probe && (!field || written.contains(field)))
            continue;
        writeKey(f, def, k, it.value());
        // For an entry list this appends nullptr, which does no harm: the check above looks into
        // written only when there is a probe name.
        written.append(field);
    }
    return f;
}

} // namespace

QString firmwareVersionText(quint8 a, quint8 b, quint8 c)
{
    return QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c);
}

// Tries two readings of the bytes: a 16-bit year with month and day, then a two-digit year with
// month, day and hour. If neither fits, the bytes are shown as hex.
QString buildDateText(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    // The low byte comes first: 232 and 7 give 232 + 1792 = 2024.
    const int year = b0 + 256 * b1;
    const bool compactFits = b1 >= 1 && b1 <= 12 && b0 <= 99;
    bool compact = false;
    if (year >= 2000 && year <= 2199 && b2 >= 1 && b2 <= 12) {
        if (b3 >= 1 && b3 <= 31)
            return QStringLiteral("%1/%2/%3").arg(year).arg(b2).arg(b3);
        // Both readings can fit when b1 is 8. The bytes 24, 8, 5, 0 give year 2072 and month 5,
        // but 0 is no day, so the result is 2024/8/5 0:00.
        compact = compactFits;
    } else {
        // b2 still needs its check as a day here; in the branch above it already lies within 1 to
        // 12.
        compact = compactFits && b2 >= 1 && b2 <= 31;
    }
    if (compact) {
        // A last byte above 23 is no hour, so only the date is shown: 24, 3, 15, 255 gives
        // 2024/3/15.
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
    if (basic.size() < minimumLengthForCommand(B) || ext.size() < minimumLengthForCommand(X))
        return {};
    // Responses that disagree on address or device type do not belong together, so no map is built
    // from the mixture.
    if (get(basic, B, "MyMac") != get(ext, X, "MyMac") || get(basic, B, "DeviceType") != get(ext, X, "DeviceType"))
        return {};
    QVariantMap map;
    readKeys(basic, B, map);
    readKeys(ext, X, map);
    return map;
}

bool mergeElevationLut(const QByteArray &ele, QVariantMap &map)
{
    if (ele.size() < minimumLengthForCommand(cmd::GetEleLutRsp))
        return false;
    if (quint8(ele.at(0)) != kHeader0 || quint8(ele.at(1)) != kHeader1 || quint8(ele.at(kCommandOffset)) != cmd::GetEleLutRsp)
        return false;
    const int length = readU16(ele, kLengthOffset);
    // A length field that isValidFrameLength rejects does not fail the frame here; the CRC below
    // still has to match.
    if (isValidFrameLength(length) && length != ele.size())
        return false;
    if (!frameCrcOk(ele))
        return false;
    readKeys(ele, cmd::GetEleLutRsp, map);
    return true;
}

bool validateConfigResponse(const QByteArray &frame, quint8 command, int minLength)
{
    // The size tests stand first so that the byte reads after them stay inside the frame.
    return frame.size() >= minLength && frame.size() >= kMinFrameLength && quint8(frame.at(0)) == kHeader0
        && quint8(frame.at(1)) == kHeader1 && quint8(frame.at(kCommandOffset)) == command
        && readU16(frame, kLengthOffset) == frame.size() && frameCrcOk(frame);
}

QByteArray encodeBasicResponse(const QVariantMap &config)
{
    const quint8 B = cmd::GetBasicRsp;
    QByteArray f = encodeResponse(B, config);
    const StructDef &def = structOf(B);
    const QVariantList buildTime = config.value(key::encodeOnly::buildTime).toList();
    const FieldDef &build = fieldOf(def, QLatin1String("BuildTime[4]"));
    for (int i = 0; i < build.count && i < buildTime.size(); ++i)
        writeField(f, build, buildTime.at(i).toLongLong(), i);
    writeField(f, fieldOf(def, QLatin1String("targetCount")), config.value(key::encodeOnly::targetCount).toLongLong());
    // Comes last because the CRC covers the build time and target count written above.
    fillCrc(f);
    return f;
}

QByteArray encodeExtResponse(const QVariantMap &config)
{
    const quint8 X = cmd::GetExtRsp;
    QByteArray f = encodeResponse(X, config);
    writeField(f, fieldOf(structOf(X), QLatin1String("targetCount")),
               config.value(key::encodeOnly::targetCount).toLongLong());
    fillCrc(f);
    return f;
}

QByteArray encodeEleLutResponse(const QVariantMap &config)
{
    // The entry count is taken from nEleLutEntryCnt, not from the length of eleLut, so the map has
    // to keep the two in step.
    QByteArray f = encodeResponse(cmd::GetEleLutRsp, config);
    fillCrc(f);
    return f;
}

QByteArray encodeEuiResponse(const QVariantMap &config)
{
    QByteArray f = encodeResponse(cmd::GetEuiRsp, config);
    fillCrc(f);
    return f;
}

} // namespace uwb
