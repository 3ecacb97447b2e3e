/*
 * Builds list names and item texts from frameInfo maps; a missing key gives empty text, zero or
 * BAD instead of an error. The two spaces between parts and the "  cmd=" after the name must stay,
 * as fitFrameItemText searches for them.
 */
#include "inspect/framelisting.h"

#include "link/frameinfokeys.h"

#include <QtGlobal>

namespace uwb::inspect {

QString structTypeOf(const QVariantMap &frameInfo)
{
    const QString type = frameInfo.value(infokey::structName()).toString().trimmed();
    return type.isEmpty() ? QStringLiteral("UnknownFrame") : type;
}

QString frameItemText(const QVariantMap &frameInfo)
{
    return frameItemText(frameInfo, frameInfo.value(infokey::timeText()).toString());
}

QString frameItemText(const QVariantMap &frameInfo, const QString &timeText)
{
    const int cmd = frameInfo.value(infokey::cmd()).toInt();
    // Only the digits are upper-cased, so 10 becomes "0x0A" with a small x.
    const QString cmdText =
        QStringLiteral("0x") + QString::number(cmd, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    // One arg call fills all places in a single pass, so a "%3" inside a name stays as it is.
    return QStringLiteral("%1  %2  cmd=%3  len=%4  crc=%5")
        .arg(timeText, frameInfo.value(infokey::structName()).toString(), cmdText,
             QString::number(frameInfo.value(infokey::length()).toLongLong()),
             frameCrcGood(frameInfo) ? QStringLiteral("OK") : QStringLiteral("BAD"));
}

bool frameCrcGood(const QVariantMap &frameInfo)
{
    return frameInfo.value(infokey::crcOk()).toBool();
}

QString summaryText(int total, int crcErrors, int held)
{
    // "总数: %1    CRC错误: %2    保留最近: %3", built in place: it changes with every frame.
    QString s;
    s.reserve(48);
    s += QStringView(u"总数: ");
    s += QString::number(total);
    s += QStringView(u"    CRC错误: ");
    s += QString::number(crcErrors);
    s += QStringView(u"    保留最近: ");
    // Only the shown number is capped: 450 held reads 300, 120 reads 120.
    s += QString::number(qMin(held, 300));
    return s;
}

} // namespace uwb::inspect
