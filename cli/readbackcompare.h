#pragma once

// Which applied fields a module reports back differently: only keys a SET packet writes for the
// module's role are compared (calibration and radio fields the module reports but never takes
// stay its own).

#include <QStringList>
#include <QVariantMap>

namespace uwb::cli {

// Keys of `wanted` that the nine SET packets write, in key order, whose collected value differs
// in `readBack`.
QStringList differingWrittenKeys(const QVariantMap &wanted, const QVariantMap &readBack);

} // namespace uwb::cli
