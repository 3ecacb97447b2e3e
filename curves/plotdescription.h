#pragma once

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

} // namespace uwb
