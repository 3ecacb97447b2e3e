/*
 * Turns a plot's title and newest value into plain text, leaving a title without a bracketed
 * ending unchanged.
 */
#include "curves/plotdescription.h"

#include <QChar>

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

QString plotAccessibleDescription(const QString &name, bool hasValue, double value, const QString &unit,
                                  const QString &placeholder)
{
    if (!hasValue)
        return QStringLiteral("%1: %2").arg(name, placeholder);
    const QString number = QString::number(value, 'f', 2);
    const bool degrees = unit == QString(QChar(0x00B0));
    return QStringLiteral("%1: %2%3%4").arg(name, number, degrees || unit.isEmpty() ? QString() : QStringLiteral(" "), unit);
}

} // namespace uwb
