#include "curves/plotdescription.h"

#include <QChar>
#include <QStringList>

namespace uwb {

QString plotAccessibleName(const QString &title)
{
    const qsizetype open = title.indexOf(QStringLiteral(" ("));
    if (open < 0 || !title.endsWith(QLatin1Char(')')))
        return title;
    // Leaves out the two characters of the opening and the closing bracket: "A (b)" has open = 1,
    // so mid(3, 1) gives "b" and the result is "A, b".
    return title.left(open) + QStringLiteral(", ") + title.mid(open + 2, title.size() - open - 3);
}

namespace {
QString valueWithUnit(double value, const QString &unit)
{
    const QString number = QString::number(value, 'f', 2);
    const bool degrees = unit == QString(QChar(0x00B0));
    return number + (degrees || unit.isEmpty() ? QString() : QStringLiteral(" ")) + unit;
}
} // namespace

QString plotAccessibleDescription(const QString &name, bool hasValue, double value, const QString &unit,
                                  const QString &placeholder)
{
    if (!hasValue)
        return QStringLiteral("%1: %2").arg(name, placeholder);
    return QStringLiteral("%1: %2").arg(name, valueWithUnit(value, unit));
}

QString plotLinesDescription(const QString &name, const QList<PlotLineValue> &lines, const QString &unit)
{
    QStringList parts;
    for (const PlotLineValue &line : lines)
        parts << line.tag + QLatin1Char(' ') + valueWithUnit(line.value, unit);
    return QStringLiteral("%1: %2").arg(name, parts.join(QStringLiteral(", ")));
}

} // namespace uwb
