#pragma once

// The texts of inspection rows (field names, type words, value texts in every format, notes)
// and the row record itself, for the inspection map builder.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <QtGlobal>

#include <initializer_list>

#include "link/asciitext.h"
#include "link/frameinfokeys.h"

namespace uwb {

struct FieldDef;
struct StructDef;

namespace frameinfo {

// Keys of a row, names and type words of the header and CRC rows, the notes of table entries.
struct Keys {
    const QString name = infokey::rowName();
    const QString type = infokey::rowType();
    const QString value = infokey::rowValue();
    const QString note = infokey::rowNote();
    const QString targetNote = QString::fromUtf8("targetCount内");
    const QString aoaNote = QString::fromUtf8("nAoaLutEntryCnt内");
    const QString eleNote = QString::fromUtf8("nEleLutEntryCnt内");
    const QString header = QStringLiteral("Header[2]");
    const QString payloadLen = QStringLiteral("PayloadLen");
    const QString cmd = QStringLiteral("Cmd");
    const QString crc16 = QStringLiteral("CRC16");
    const QString quint8 = QStringLiteral("quint8");
    const QString quint8x2 = QStringLiteral("quint8[2]");
    const QString quint16 = QStringLiteral("quint16");
    const QString none;
};
const Keys &keys();

// A map of these keys with empty values: a copy of it takes the keys' order and tree without
// comparing them again.
QVariantMap emptyMap(const QStringList &keysInOrder);
// One field row.
QVariantMap row(const QString &name, const QString &type, const QString &value, const QString &note = QString());

using ShortText = AsciiText<48>;
// The text in `out`, reusing its storage when nobody else holds it.
inline void setText(QString &out, const ShortText &t)
{
    out.resize(t.size());
    QChar *c = out.data();
    const char *from = t.data();
    for (int i = 0; i < t.size(); ++i)
        c[i] = QLatin1Char(from[i]);
}

inline void putH4D(ShortText &t, quint32 v)
{
    t.put("0x");
    t.hex(v, 4);
    t.put(" (");
    t.dec(v);
    t.put(")");
}

inline void setH4(QString &out, quint32 v)
{
    ShortText t;
    t.put("0x");
    t.hex(v, 4);
    setText(out, t);
}

QString h4d(quint32 v);
QString bytesText(const QByteArray &frame, int from, int count, char sep = ' ');
// The value text of a field in its format, into `out`.
void setValueText(QString &out, const QByteArray &frame, const FieldDef &f);

// Entries of a repeated table below min(count field, table size) carry the note of that count.
struct EntryLimits {
    int targets = 0, aoa = 0, ele = 0;
};
EntryLimits entryLimits(const QByteArray &frame, const StructDef &def);
const QString &noteText(const FieldDef &f, const EntryLimits &l); // keys().none or a note of keys()

// Shown names and type words of a structure's rows as ready QStrings, made once per structure,
// so a row costs only its value text.
struct RowTexts {
    QString structName;
    QVector<QString> names, types;
};
const RowTexts &rowTexts(const StructDef &def);

void setCrcTexts(QString &value, QString &note, quint16 receivedCrc, quint16 computedCrc);
QVariantMap crcRow(quint16 receivedCrc, quint16 computedCrc);

} // namespace frameinfo
} // namespace uwb
