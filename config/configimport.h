#pragma once

// What an imported configuration file may hold before it fills the form: every key the form takes
// must carry a value of its field's type (a whole number within the type's range, a text, a list,
// a list of objects). A value the form would clamp or not match is still in its type and passes.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace uwb::config {

// "key: reason" for every value of the map the form would take but cannot hold ("targets[2].mac: not a
// number", "rxAntDelay: outside 0..4294967295"); empty when the map may fill the form.
QStringList invalidImportFields(const QVariantMap &map);

// "key: N entries, the first M used, the rest ignored" for every list of the map that is longer
// than its field's fixed size (a table keeps its rows); empty when none is.
QStringList overlongImportLists(const QVariantMap &map);

// The status text refusing those fields, all of them in one message.
QString invalidImportStatus(const QStringList &fields);
constexpr int kInvalidImportStatusMs = 4000;

} // namespace uwb::config
