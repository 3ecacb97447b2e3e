#pragma once

#include <QList>
#include <QString>

// What accessibility clients hear for a curve plot, free of any widget.
namespace uwb {

// The plot's title as a name: "距离 曲线 (基站 0x1001, 标签 0x2001)" reads
// "距离 曲线, 基站 0x1001, 标签 0x2001".
QString plotAccessibleName(const QString &title);

// "<name>: 2.31 m" with the newest value (two decimals; a degree sign follows the number
// directly), or "<name>: <placeholder>" when no curve is drawn.
QString plotAccessibleDescription(const QString &name, bool hasValue, double value, const QString &unit,
                                  const QString &placeholder);

// One line per tag: "<name>: 0x0b01 1.02 m, 0x0b02 3.04 m" with each line's newest value.
struct PlotLineValue {
    QString tag;
    double value = 0;
};
QString plotLinesDescription(const QString &name, const QList<PlotLineValue> &lines, const QString &unit);

} // namespace uwb
