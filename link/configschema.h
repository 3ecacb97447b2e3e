#pragma once

// The configuration contract, declared once: one row per configMap key with its value type, the
// response field it is read from, the SET packet fields that write it and its default. The map
// builder, the response encoders, the SET packet builder, the configuration summary and the
// simulator's applier all walk these rows; field offsets and widths are in link/layouts.h.

#include <QLatin1String>
#include <QVariantMap>
#include <QVector>
#include <QtGlobal>

namespace uwb {

enum class ConfigValueType : quint8 {
    Int,       // int, sign per the field
    Uint,      // 32-bit unsigned
    Text,      // QString, formed per TextRule
    IntList,   // list of int, one per array element
    EntryList, // list of maps, one per table entry; element keys in configEntryKeys()
};

enum class TextRule : quint8 { None, Hex, Version, BuildDate };

// How a SET packet field takes its value from the key.
enum class WriteRule : quint8 {
    Plain,               // the merged value, or the default when the key is missing
    OwnMacInit,          // only when deviceType is 1
    OwnMacResp,          // only when deviceType is not 1
    BaseUnlessResponder, // the merged value when deviceType is 0, else the one read from the module
    ReadBackOnly,        // never sent under this key (another key writes the field); set when applied
};

struct ConfigWrite {
    quint8 command = 0;          // the SET packet; 0 for none
    const char *field = nullptr; // its field (the table prefix for entry lists)
};

struct ConfigKeyDef {
    QLatin1String key;
    ConfigValueType type;
    quint8 sourceCommand;    // the response that carries it: 0x82, 0x84, 0x89 or 0x8B
    const char *sourceField; // its field there (the table prefix for entry lists)
    ConfigWrite writes[2];   // the SET packet fields that write it
    qint64 defaultValue = 0; // for a missing key
    QLatin1String defaultKey = QLatin1String(); // when set, a missing key takes this key's value
    WriteRule rule = WriteRule::Plain;
    TextRule text = TextRule::None;
    qint64 readLimit = -1;   // a larger value read from the module is stored as this
    int entries = 0;         // EntryList: the number of table entries
};

struct ConfigEntryKeyDef {
    QLatin1String list;      // targets, aoaLut, eleLut
    QLatin1String key;       // mac, angle, ...
    const char *fieldSuffix; // ".Mac": the field is "<table>[i].Mac"
};

const QVector<ConfigKeyDef> &configSchema();               // in the order of the key table
const ConfigKeyDef *configKeyDef(QLatin1String key);        // nullptr for a key not in the schema
const QVector<ConfigEntryKeyDef> &configEntryKeys();       // all element keys, by list

// A present value as an integer: fractions are cut off; a value that does not convert (text that
// is no number, a list, a non-finite or out-of-range number) gives 0.
qint64 toConfigInteger(const QVariant &v);
// The key's value as an integer, with the schema's default when it is missing.
qint64 configInteger(const QVariantMap &map, QLatin1String key);
// The field name of entry i of a table: "targets[3].Mac".
QByteArray entryFieldName(const char *table, int i, const char *suffix);

struct StructDef;
// A key's value as a frame of `def` carries it in `field` (a response or a SET packet): numbers
// with the field's sign, lists, entry lists, and hex text for byte arrays (no read limit).
QVariant readConfigField(const QByteArray &frame, const StructDef &def, const ConfigKeyDef &k, const char *field);
// Writes the entries of an entry-list value into table `field` of a frame of `def`; entries beyond
// the table are ignored, and slots without an entry are left as they are.
void writeConfigEntries(QByteArray &frame, const StructDef &def, const ConfigKeyDef &k, const char *field,
                        const QVariant &list);

} // namespace uwb
