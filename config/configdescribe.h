#pragma once

// What each key of a configuration file means, for people who write one by hand: its type,
// unit, range or codes (from the form's field table, the schema and the code tables the form
// uses) and the packet that writes it.

#include <QList>
#include <QString>
#include <QStringList>

namespace uwb::config {

struct ConfigKeyDescription
{
    QString key;
    QString type;     // "integer", "unsigned integer", "text", "list of 4 integers", ...
    QString unit;     // "ms", "0.001", ... ; empty when it has none
    QString range;    // "0..63", "32 hexadecimal digits", ... ; empty when any value of the type
    QStringList codes; // "15 = HPRF 7.8 Mbps", ... for coded values
    QString writtenBy; // "0x06 SET_RANGING_PARAM"; empty: read only, apply leaves it
    QString meaning;
};

// Every key of the file, in the file's own key table order. The STS key is left out: files
// never carry it.
QList<ConfigKeyDescription> describeConfigKeys();

} // namespace uwb::config
