#include "config/configfiles.h"

#include "config/configimport.h"
#include "config/configtext.h"
#include "link/configkeys.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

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
        r.status = QStringLiteral("配置文件格式无效: %1").arg(error.errorString());
        r.statusMs = 4000;
        return r;
    }
    r.map = doc.object().toVariantMap();
    if (r.map.isEmpty()) {
        r.status = QStringLiteral("配置文件内容为空");
        r.statusMs = 3000;
        return r;
    }
    // A value that does not fit its field refuses the whole file: nothing of it is applied.
    const QStringList invalid = invalidImportFields(r.map);
    if (!invalid.isEmpty()) {
        r.status = invalidImportStatus(invalid);
        r.statusMs = kInvalidImportStatusMs;
        r.map.clear();
        return r;
    }
    r.ok = true;
    return r;
}

QByteArray lutFileText(LutKind kind, const QVector<LutPair> &pairs)
{
    QByteArray text = kind == LutKind::Aoa ? QByteArrayLiteral("angle,deltaPhase\n")
                                           : QByteArrayLiteral("angleX100,deltaPhase\n");
    for (const LutPair &p : pairs)
        text += QByteArray::number(p.angle) + ',' + QByteArray::number(p.deltaPhase) + '\n';
    return text;
}

LutFileRead readLutFile(QIODevice &device, LutKind kind, int maxRows)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\t ]+"));
    const QString angleName = kind == LutKind::Aoa ? QStringLiteral("angle") : QStringLiteral("angleX100");
    LutFileRead r;
    int lineNumber = 0;
    while (!device.atEnd()) {
        const QString line = QString::fromUtf8(device.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        LutPair pair;
        if (!parseCStyleInt(parts.at(0), &pair.angle)) {
            if (r.pairs.isEmpty())
                continue; // a header line
            r.status = QStringLiteral("导入失败: 第 %1 行 %2 不是数字").arg(lineNumber).arg(angleName);
            return r;
        }
        if (parts.size() < 2 || !parseCStyleInt(parts.at(1), &pair.deltaPhase)) {
            r.status = QStringLiteral("导入失败: 第 %1 行 deltaPhase 不是数字").arg(lineNumber);
            return r;
        }
        r.pairs.append(pair);
        // The outcome of one pair too many is known at once; an endless file is not read on.
        if (r.pairs.size() > maxRows) {
            r.status = QStringLiteral("导入失败: 最多支持 %1 行").arg(maxRows);
            return r;
        }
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
