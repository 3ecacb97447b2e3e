/*
 * Chooses how a decoded row reads by matching patterns in its value text, since the value arrives
 * as a string and not as a number. presentField unpacks the row and takes one of two paths. The
 * hexadecimal path goes by the form of the text and the width in the type word; the unit path
 * first parses the text into a number and a list, then picks a conversion by field name. Both
 * append their explanation to the row's own note, and text that cannot be parsed is shown as it
 * came. The only shared state is constant: a note text and patterns built on first use.
 */
#include "inspect/valuepresentation.h"

#include "link/frameinfokeys.h"

#include <QRegularExpression>
#include <QStringList>

namespace uwb::inspect {

namespace {

const QString kNoConversionNote =
    QStringLiteral("无单位换算：该字段是协议原始值、枚举、标识或保留字段，按解析值显示");

const QRegularExpression &hexNumberPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\s*0[xX]([0-9a-fA-F]+)"));
    return re;
}

const QRegularExpression &decimalNumberPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?\\d+)"));
    return re;
}

// Finds a hexadecimal number in parentheses anywhere in the text, so "1 (0x01)" yields 0x01
// without the parentheses.
const QRegularExpression &parenthesisedHexPattern()
{
    static const QRegularExpression re(QStringLiteral("\\((0[xX][0-9a-fA-F]+)\\)"));
    return re;
}

// Needs at least two byte pairs separated by whitespace, so an explanation such as "(12)" or
// "(1.2.3)" is not taken for raw bytes.
const QRegularExpression &parenthesisedBytesPattern()
{
    static const QRegularExpression re(QStringLiteral("\\(([0-9a-fA-F]{2}(?:\\s+[0-9a-fA-F]{2})+)\\)"));
    return re;
}

// Byte pairs as the decoder writes them ("A5 5A", "0102030405060708"), optionally followed by an
// explanation in parentheses ("01 02 03 (1.2.3)").
const QRegularExpression &byteStringPattern()
{
    // A plain "12" matches as well, so a match alone does not prove a byte string; the caller
    // tests array types only.
    static const QRegularExpression re(QStringLiteral(
        "^(?:[0-9a-fA-F]{2}(?:\\s+[0-9a-fA-F]{2})*|(?:[0-9a-fA-F]{2})+)(?:\\s+\\(.*\\))?$"));
    return re;
}

// A signed scalar written as its bit pattern ("0xFFFFFFFF (4294967295)" for a qint32 of -1) stands
// for its signed value; reading the pattern as unsigned would turn -1 cm into 42949672.95 m.
std::optional<qint64> readFieldNumber(const QString &value, const QString &type)
{
    std::optional<qint64> number = readInteger(value);
    const int width = elementWidth(type);
    // Only a signed scalar of known width written in hexadecimal needs its sign restored. Decimal
    // text such as "-5" already carries its sign and is returned as read.
    if (!number || !type.startsWith(QLatin1String("qint")) || type.contains(QLatin1Char('[')) || width <= 0
        || width > 32 || !hexNumberPattern().match(value).hasMatch())
        return number;
    const quint64 bits = static_cast<quint64>(*number);
    const quint64 signBit = quint64(1) << (width - 1);
    if (bits >= (signBit << 1))
        return number; // wider than the field: leave it as read
    // With the sign bit set, the value is the pattern minus 2^width: for a qint16, 0xFFFE is 65534
    // - 65536 = -2, while 0x7FFF stays 32767.
    return (bits & signBit) ? qint64(bits) - qint64(signBit << 1) : qint64(bits);
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// One row prepared for the unit rule. Name and value are references, so an instance must not
// outlive the strings it was built from. Number and list can both be set: "5, 6" gives the number
// 5 and the list {5, 6}.
struct UnitInput
{
    const QString &name;
    const QString &value;
    std::optional<qint64> number;
    std::optional<QList<qint64>> list;
};

// Names whose value is a code, an identifier or raw data. Except for "reserved", the comparisons
// are case-sensitive.
bool nameIsPlainValue(const QString &name)
{
    return name == QLatin1String("Cmd") || name == QLatin1String("CRC16")
        || name.contains(QLatin1String("Mac")) || name.contains(QLatin1String("Eui"))
        || name.contains(QLatin1String("reserved"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("ERROR_CODE")) || name.contains(QLatin1String("ErrorCode"))
        || name.contains(QLatin1String("ResponseCmd")) || name.contains(QLatin1String("Status"));
}

bool nameIsRssi(const QString &name)
{
    return name.contains(QLatin1String("rssi_dbm_x100")) || name.contains(QLatin1String("rawRssi_dbm_x100"))
        || name.contains(QLatin1String("rssiSegDbmX100"));
}

bool nameIsTime(const QString &name)
{
    return name.contains(QLatin1String("TimeInterval")) || name.contains(QLatin1String("BackoffMaxMs"))
        || name.contains(QLatin1String("RespTimeDelay"));
}

// The unit rule's rows, first match wins; returns the value text and the added note.
PresentedField unitConversion(const UnitInput &in)
{
    // Rows that need a number also test ok, so a field with a known name but unreadable text falls
    // through to the last row and keeps its text.
    const QString &name = in.name;
    const bool ok = in.number.has_value();
    const qint64 n = in.number.value_or(0);

    if (name == QLatin1String("Header[2]"))
        return {in.value, QStringLiteral("帧头固定字节，无单位换算；按帧内原始字节显示")};
    if (name == QLatin1String("Payload"))
        return {in.value, QStringLiteral("未识别负载按原始字节显示，无单位换算")};
    if (name == QLatin1String("PayloadLen") && ok)
        return {QStringLiteral("%1 字节").arg(n), QStringLiteral("PayloadLen按字节计数；换算值=原始值 byte")};
    // Stands before the scaling rows, so a name that matches both here and further down, such as a
    // reserved distance, is not converted.
    if (nameIsPlainValue(name))
        return {in.value, kNoConversionNote};
    // For example, 250 becomes "250 cm = 2.50 m".
    if (name.contains(QLatin1String("distance_cm")) && ok)
        return {QStringLiteral("%1 cm = %2").arg(n).arg(scaledNumber(n, 100.0, 2, QStringLiteral("m"))),
                QStringLiteral("distance_cm单位是厘米；米=原始值/100")};
    if ((name.contains(QLatin1String("Angle_")) || name.contains(QLatin1String("angleX100"))) && ok)
        return {scaledNumber(n, 100.0, 2, QStringLiteral("度")), QStringLiteral("角度按0.01度上报；度=原始值/100")};
    if (name.endsWith(QLatin1String(".angle")) && ok)
        return {QStringLiteral("%1 度").arg(n), QStringLiteral("angle字段直接以度为单位；换算值=原始值度")};
    if (nameIsRssi(name) && (ok || in.list)) {
        QString text;
        // The list is tested before the number because the number holds just the first element.
        // "-6500, -7000" becomes "-65.00, -70.00 dBm", with the unit written once at the end.
        if (in.list) {
            QStringList parts;
            parts.reserve(in.list->size());
            for (qint64 element : *in.list)
                parts << QString::number(double(element) / 100.0, 'f', 2);
            text = QStringLiteral("%1 %2").arg(parts.join(QStringLiteral(", ")), QStringLiteral("dBm"));
        } else {
            text = scaledNumber(n, 100.0, 2, QStringLiteral("dBm"));
        }
        return {text, QStringLiteral("RSSI按dBm*100上报；dBm=原始值/100")};
    }
    if (name.contains(QLatin1String("filterCoeffX1000")) && ok)
        return {scaledNumber(n, 1000.0, 3),
                QStringLiteral("filterCoeffX1000放大1000倍存储；实际系数=原始值/1000")};
    // Q14 has 14 fractional bits, so 8192 / 16384 shows as 0.500000; the Q15 row below needs 16384
    // for the same result.
    if (name.contains(QLatin1String("rawAzimuthQ14")) && ok)
        return {scaledNumber(n, 16384.0, 6), QStringLiteral("rawAzimuthQ14是Q14定点数；换算值=原始值/2^14")};
    if (name.contains(QLatin1String("rawElevationQ15")) && ok)
        return {scaledNumber(n, 32768.0, 6), QStringLiteral("rawElevationQ15是Q15定点数；换算值=原始值/2^15")};
    if (nameIsTime(name) && ok)
        return {QStringLiteral("%1 ms = %2").arg(n).arg(scaledNumber(n, 1000.0, 3, QStringLiteral("s"))),
                QStringLiteral("时间字段单位是毫秒；秒=原始值/1000")};
    if (name.contains(QLatin1String("txPower")) && ok)
        return {QStringLiteral("%1 dBm").arg(n), QStringLiteral("txPower按dBm整数值显示；换算值=原始值dBm")};
    return {in.value, kNoConversionNote};
}

// Tries the forms from most to least explicit: hexadecimal already present in the text is reused,
// and only then are decimal numbers converted. Text that fits no form is returned unchanged.
QString hexValueText(const QString &type, const QString &v, int width)
{
    const QRegularExpressionMatch hexInParens = parenthesisedHexPattern().match(v);
    if (hexInParens.hasMatch())
        return hexInParens.captured(1).toUpper();
    const QRegularExpressionMatch bytesInParens = parenthesisedBytesPattern().match(v);
    if (bytesInParens.hasMatch())
        return bytesInParens.captured(1).toUpper();
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return v.toUpper();
    // Byte strings of array fields are already raw bytes in field order; reading their leading
    // digits as a number would show only part of them.
    if (type.contains(QLatin1Char('[')) && !v.contains(QLatin1Char(',')) && byteStringPattern().match(v).hasMatch())
        return v;
    // Each element is formatted at the element width: "-1, 10" in a 16-bit array becomes "0xFFFF,
    // 0x000A".
    if (const auto list = readIntegerList(v)) {
        if (width <= 0)
            return v;
        QStringList parts;
        parts.reserve(list->size());
        for (qint64 element : *list)
            parts << hexText(element, width);
        return parts.join(QStringLiteral(", "));
    }
    if (width > 0) {
        if (const auto number = readInteger(v))
            return hexText(*number, width);
    }
    return v;
}

} // namespace

// Hexadecimal has to be tried first, because the decimal pattern would match the leading 0 of
// "0x1F" and return 0.
std::optional<qint64> readInteger(const QString &text)
{
    const QRegularExpressionMatch hex = hexNumberPattern().match(text);
    if (hex.hasMatch()) {
        bool ok = false;
        const qulonglong value = hex.capturedView(1).toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        // Values from 2^63 up turn negative here but keep their bits, which is why readFieldNumber
        // and hexText cast back to unsigned before working on them.
        return static_cast<qint64>(value);
    }
    const QRegularExpressionMatch dec = decimalNumberPattern().match(text);
    if (dec.hasMatch()) {
        bool ok = false;
        const qlonglong value = dec.capturedView(1).toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// All or nothing: one part without a readable number rejects the whole list. Empty parts are
// skipped, so "1,2," gives two values, and a lone "," gives no list.
std::optional<QList<qint64>> readIntegerList(const QString &text)
{
    if (!text.contains(QLatin1Char(',')))
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<qint64> values;
    values.reserve(parts.size());
    for (const QString &part : parts) {
        const auto value = readInteger(part.trimmed());
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    if (values.isEmpty())
        return std::nullopt;
    return values;
}

int elementWidth(const QString &typeWord)
{
    if (typeWord.contains(QLatin1Char('8')))
        return 8;
    if (typeWord.contains(QLatin1String("16")))
        return 16;
    if (typeWord.contains(QLatin1String("32")))
        return 32;
    // Text types and qint64 end here; callers take 0 as "no known width" and leave out width-based
    // formatting and sign correction.
    return 0;
}

QString hexText(qint64 value, int width)
{
    if (width <= 0 || width > 32)
        return QString::number(value);
    // Masking cuts off the sign extension of a negative value: -1 at width 16 gives FFFF, not
    // sixteen digits. The limit of 32 above also keeps the shift below 64, where it would be
    // undefined.
    const quint64 mask = (quint64(1) << width) - 1;
    const quint64 bits = static_cast<quint64>(value) & mask;
    return QStringLiteral("0x") + QString::number(bits, 16).toUpper().rightJustified(width / 4, QLatin1Char('0'));
}

QString scaledNumber(qint64 value, double divisor, int decimals, const QString &unit)
{
    const QString number = QString::number(double(value) / divisor, 'f', decimals);
    if (unit.isEmpty())
        return number;
    return QStringLiteral("%1 %2").arg(number, unit);
}

// A blank side is dropped together with the separator, so a note never starts or ends with a stray
// semicolon.
QString joinNotes(const QString &rowNote, const QString &addedNote)
{
    if (isBlank(rowNote))
        return addedNote;
    if (isBlank(addedNote))
        return rowNote;
    return QStringLiteral("%1；%2").arg(rowNote, addedNote);
}

PresentedField presentHexadecimal(const QString &, const QString &type, const QString &value,
                                  const QString &note)
{
    const QString v = value.trimmed();
    const int width = elementWidth(type);
    QString added;
    // Arrays are tested before the width because "quint8[16]" also has a width of 8, and the
    // scalar wording would be wrong for it.
    if (type.contains(QLatin1Char('[')))
        added = QStringLiteral("16进制原始值：数组或字节按字段顺序显示；多字节数组元素按对应元素位宽显示");
    else if (width == 0)
        added = QStringLiteral("16进制原始值：该字段按协议原始字节/文本显示");
    else
        added = QStringLiteral("16进制原始值：按%1位宽显示；多字节标量已按小端还原").arg(width);
    return {hexValueText(type, v, width), joinNotes(note, added)};
}

PresentedField presentUnitConverted(const QString &name, const QString &type, const QString &value,
                                    const QString &note)
{
    // The number is read with the type, so signed bit patterns get their sign back before scaling.
    // The references in the struct stay valid because the parameters outlive it.
    const UnitInput in{name, value, readFieldNumber(value, type), readIntegerList(value)};
    PresentedField out = unitConversion(in);
    out.note = joinNotes(note, out.note);
    return out;
}

// A key missing from the map reads as an empty string, so an incomplete row still gives a result.
PresentedField presentField(const QVariantMap &row, DisplayMode mode)
{
    const QString name = row.value(infokey::rowName()).toString();
    const QString type = row.value(infokey::rowType()).toString();
    const QString value = row.value(infokey::rowValue()).toString();
    const QString note = row.value(infokey::rowNote()).toString();
    if (mode == DisplayMode::Hexadecimal)
        return presentHexadecimal(name, type, value, note);
    return presentUnitConverted(name, type, value, note);
}

} // namespace uwb::inspect
