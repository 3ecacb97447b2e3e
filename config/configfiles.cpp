#include "config/configfiles.h"

#include "config/configimport.h"
#include "config/configtext.h"
#include "link/configkeys.h"
#include "link/regularfile.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace uwb::config {

QByteArray configFileDocument(const QVariantMap &collected, const QDateTime &exportedAt)
{
    QVariantMap map = collected;
    map.remove(uwb::key::nStsKeyHex);
    map.insert(QStringLiteral("_schema"), QStringLiteral("uwb_config_page_v1"));
    map.insert(QStringLiteral("_exportedAt"), exportedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    // QJsonObject keeps its keys sorted, and the indented form uses four spaces.
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}

ConfigFileRead readConfigFileDocument(const QByteArray &bytes)
{
    ConfigFileRead r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Valid JSON of another shape has no parse error to name: say what was expected.
        const bool parsed = error.error == QJsonParseError::NoError;
        r.problem = ConfigFileRead::Problem::NotJson;
        r.parseError = !parsed ? error.errorString()
            : doc.isArray()    ? QStringLiteral("found an array")
                               : QStringLiteral("not an object");
        r.status = QStringLiteral("配置文件格式无效: %1")
                       .arg(parsed ? QStringLiteral("expected an object, %1").arg(r.parseError) : r.parseError);
        r.statusMs = 4000;
        return r;
    }
    r.map = doc.object().toVariantMap();
    if (r.map.isEmpty()) {
        r.problem = ConfigFileRead::Problem::Empty;
        r.status = QStringLiteral("配置文件内容为空");
        r.statusMs = 3000;
        return r;
    }
    // A value that does not fit its field refuses the whole file: nothing of it is applied.
    const QStringList invalid = invalidImportFields(r.map);
    if (!invalid.isEmpty()) {
        r.problem = ConfigFileRead::Problem::InvalidFields;
        r.invalid = invalid;
        r.status = invalidImportStatus(invalid);
        r.statusMs = kInvalidImportStatusMs;
        r.map.clear();
        return r;
    }
    r.notes = overlongImportLists(r.map);
    r.ok = true;
    return r;
}

ConfigFileImport importConfigFile(const QString &path)
{
    ConfigFileImport result;
    QFile file;
    if (!openRegularFile(file, path, QIODevice::ReadOnly | QIODevice::Text, &result.openError)) {
        result.failure = ConfigFileImport::Failure::Open;
        return result;
    }
    return importConfigFrom(file);
}

ConfigFileImport importConfigFrom(QIODevice &device)
{
    ConfigFileImport result;
    // A pipe hands its bytes over in pieces; one read() may stop short of the end.
    QByteArray bytes;
    while (bytes.size() <= kMaxConfigFileBytes) {
        const QByteArray piece = device.read(kMaxConfigFileBytes + 1 - bytes.size());
        if (piece.isEmpty())
            break; // the end, or an error
        bytes += piece;
    }
    device.close();
    if (bytes.size() > kMaxConfigFileBytes) {
        result.failure = ConfigFileImport::Failure::TooLarge;
        return result;
    }
    result.read = readConfigFileDocument(bytes);
    if (!result.read.ok)
        result.failure = ConfigFileImport::Failure::Document;
    return result;
}

QByteArray lutFileText(LutKind kind, const QVector<LutPair> &pairs)
{
    QByteArray text = kind == LutKind::Aoa ? QByteArrayLiteral("angle,deltaPhase\n")
                                           : QByteArrayLiteral("angleX100,deltaPhase\n");
    for (const LutPair &p : pairs)
        text += QByteArray::number(p.angle) + ',' + QByteArray::number(p.deltaPhase) + '\n';
    return text;
}

namespace {

// How the file's text is stored: UTF-8, or UTF-16/UTF-32 told by a byte-order mark or, without
// one, by where the zero bytes of its (mostly ASCII) first characters fall.
struct TextUnits
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    int width = 1;
    bool bigEndian = false;
};

TextUnits textUnitsOf(QIODevice &device)
{
    const QByteArray head = device.peek(256);
    const auto startsWith = [&head](const char *bom, qsizetype n) {
        return head.size() >= n && std::memcmp(head.constData(), bom, size_t(n)) == 0;
    };
    const auto take = [&device](qsizetype n) { device.skip(n); };
    if (startsWith("\xEF\xBB\xBF", 3)) {
        take(3);
        return {};
    }
    if (startsWith("\xFF\xFE\0\0", 4)) {
        take(4);
        return {QStringConverter::Utf32LE, 4, false};
    }
    if (startsWith("\0\0\xFE\xFF", 4)) {
        take(4);
        return {QStringConverter::Utf32BE, 4, true};
    }
    if (startsWith("\xFF\xFE", 2)) {
        take(2);
        return {QStringConverter::Utf16LE, 2, false};
    }
    if (startsWith("\xFE\xFF", 2)) {
        take(2);
        return {QStringConverter::Utf16BE, 2, true};
    }
    if (!head.contains('\0'))
        return {};
    qsizetype zeros[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < head.size(); ++i)
        zeros[i % 4] += head.at(i) == '\0';
    const qsizetype quads = head.size() / 4;
    if (quads > 0 && zeros[2] >= quads && zeros[3] >= quads && zeros[0] < quads)
        return {QStringConverter::Utf32LE, 4, false};
    if (quads > 0 && zeros[0] >= quads && zeros[1] >= quads && zeros[3] < quads)
        return {QStringConverter::Utf32BE, 4, true};
    const qsizetype even = zeros[0] + zeros[2];
    const qsizetype odd = zeros[1] + zeros[3];
    const qsizetype pairs = head.size() / 2;
    if (even == 0 && 2 * odd >= pairs)
        return {QStringConverter::Utf16LE, 2, false};
    if (odd == 0 && 2 * even >= pairs)
        return {QStringConverter::Utf16BE, 2, true};
    return {};
}

quint32 unitAt(const char *p, const TextUnits &u)
{
    quint32 v = 0;
    for (int i = 0; i < u.width; ++i) {
        const int at = u.bigEndian ? i : u.width - 1 - i;
        v = (v << 8) | static_cast<unsigned char>(p[at]);
    }
    return v;
}

constexpr qsizetype kMaxLutLineBytes = 4096;

enum class LineRead { Line, End, TooLong };

// One line's bytes without its end (LF, CR LF or CR alone). Reads no further than that line, so
// an endless or huge file is never taken in, and a line longer than the limit is refused.
LineRead nextLine(QIODevice &device, const TextUnits &u, QByteArray &line)
{
    const qsizetype cap = kMaxLutLineBytes + 2 * u.width;
    qsizetype want = 256;
    for (;;) {
        const QByteArray ahead = device.peek(want);
        if (ahead.isEmpty())
            return LineRead::End;
        const bool more = ahead.size() == want; // a short peek is the end of the file
        const qsizetype units = ahead.size() / u.width;
        const char *p = ahead.constData();
        bool again = false;
        for (qsizetype i = 0; i < units; ++i) {
            const quint32 c = unitAt(p + i * u.width, u);
            if (c != '\n' && c != '\r')
                continue;
            if (i * u.width > kMaxLutLineBytes)
                return LineRead::TooLong;
            qsizetype used = (i + 1) * u.width;
            if (c == '\r') {
                if (i + 1 < units) {
                    if (unitAt(p + used, u) == '\n')
                        used += u.width;
                } else if (more) {
                    again = true; // whether an LF follows is in the next bytes
                    break;
                }
            }
            line = ahead.left(i * u.width);
            device.skip(used);
            return LineRead::Line;
        }
        if (!again) {
            if (ahead.size() > kMaxLutLineBytes)
                return LineRead::TooLong;
            if (!more) {
                line = ahead;
                device.skip(ahead.size());
                return LineRead::Line;
            }
        }
        want = std::min(2 * want, cap);
        if (again && want == ahead.size())
            want += u.width;
    }
}

// The C syntax of an integer whose value does not fit 32 bits: an error of its line, not text
// to pass over.
bool integerOutside32Bits(const QString &text)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        digits = digits.mid(1);
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    } else if (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) {
        base = 8;
    }
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        const int d = c.isDigit() ? c.digitValue() : (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                                                         ? c.toLower().unicode() - 'a' + 10
                                                         : 99;
        if (c.unicode() > 0x7F || d >= base)
            return false;
    }
    qint32 value = 0;
    return !parseCStyleInt(text, &value);
}

// The header line the export writes; with no pair in the file it stands for an empty table.
bool isLutHeader(const QStringList &parts)
{
    return parts.size() == 2 && parts.at(1).compare(QLatin1String("deltaPhase"), Qt::CaseInsensitive) == 0
           && (parts.at(0).compare(QLatin1String("angle"), Qt::CaseInsensitive) == 0
               || parts.at(0).compare(QLatin1String("angleX100"), Qt::CaseInsensitive) == 0);
}

} // namespace

LutFileRead readLutFile(QIODevice &device, LutKind kind, int maxRows)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\t ]+"));
    const QString angleName = kind == LutKind::Aoa ? QStringLiteral("angle") : QStringLiteral("angleX100");
    LutFileRead r;
    // Line ends are told apart here; a text-mode translation would also break UTF-16 bytes.
    const bool textMode = device.isTextModeEnabled();
    device.setTextModeEnabled(false);
    const auto restore = qScopeGuard([&device, textMode] { device.setTextModeEnabled(textMode); });
    const TextUnits units = textUnitsOf(device);
    QStringDecoder decoder(units.encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    bool onlyHeaders = true; // every line passed over before the first pair is an export's header
    int lineNumber = 0;
    QByteArray bytes;
    for (;;) {
        const LineRead got = nextLine(device, units, bytes);
        if (got == LineRead::End)
            break;
        ++lineNumber;
        if (got == LineRead::TooLong) {
            r.status = QStringLiteral("导入失败: 第 %1 行超过 4 KiB").arg(lineNumber);
            return r;
        }
        const QString line = QString(decoder.decode(bytes)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        LutPair pair;
        if (!parseCStyleInt(parts.at(0), &pair.angle)) {
            if (integerOutside32Bits(parts.at(0))) {
                r.status = QStringLiteral("导入失败: 第 %1 行 %2 超出 32 位范围").arg(lineNumber).arg(angleName);
                return r;
            }
            if (r.pairs.isEmpty()) {
                onlyHeaders = onlyHeaders && isLutHeader(parts);
                continue; // a header line
            }
            r.status = QStringLiteral("导入失败: 第 %1 行 %2 不是数字").arg(lineNumber).arg(angleName);
            return r;
        }
        if (parts.size() < 2 || !parseCStyleInt(parts.at(1), &pair.deltaPhase)) {
            r.status = parts.size() >= 2 && integerOutside32Bits(parts.at(1))
                           ? QStringLiteral("导入失败: 第 %1 行 deltaPhase 超出 32 位范围").arg(lineNumber)
                           : QStringLiteral("导入失败: 第 %1 行 deltaPhase 不是数字").arg(lineNumber);
            return r;
        }
        r.pairs.append(pair);
        // The outcome of one pair too many is known at once; an endless file is not read on.
        if (r.pairs.size() > maxRows) {
            r.status = QStringLiteral("导入失败: 最多支持 %1 行").arg(maxRows);
            return r;
        }
    }
    // Text without a single pair is no table (another file, another encoding): the table stays.
    if (r.pairs.isEmpty() && !onlyHeaders) {
        r.status = QStringLiteral("导入失败: 文件中没有数据行");
        return r;
    }
    r.ok = true;
    return r;
}

QString euiFileTag(const QString &euiLabelText)
{
    QString tag;
    for (QChar c : euiLabelText.trimmed()) {
        const QChar u = c.toUpper();
        if ((u >= QLatin1Char('0') && u <= QLatin1Char('9')) || (u >= QLatin1Char('A') && u <= QLatin1Char('F')))
            tag.append(u);
    }
    return tag.isEmpty() ? QStringLiteral("unknown") : tag;
}

QString defaultConfigFileName(const QDate &date, const QString &euiTag)
{
    return QStringLiteral("uwb_config_%1_%2.json").arg(date.toString(QStringLiteral("yyyyMMdd")), euiTag);
}

QString defaultLutFileName(LutKind kind, const QDate &date, const QString &euiTag)
{
    const QString pattern = kind == LutKind::Aoa ? QStringLiteral("aoa_lut_%1_%2.csv") : QStringLiteral("ele_lut_%1_%2.csv");
    return pattern.arg(date.toString(QStringLiteral("yyyyMMdd")), euiTag);
}

qint32 trimmedMean(QVector<qint32> samples)
{
    const qsizetype n = samples.size();
    if (n == 0)
        return 0;
    std::sort(samples.begin(), samples.end());
    qsizetype t = n / 10;
    if (2 * t >= n)
        t = 0;
    qint64 sum = 0;
    for (qsizetype i = t; i < n - t; ++i)
        sum += samples.at(i);
    return static_cast<qint32>(sum / (n - 2 * t)); // C++ division truncates toward zero
}

QString randomStsIvHex(QRandomGenerator &generator)
{
    quint64 value = 0;
    while (value == 0)
        value = generator.generate64();
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')).toUpper() + QString(16, QLatin1Char('0'));
}

} // namespace uwb::config
