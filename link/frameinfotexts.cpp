/*
 * Turns the bytes of a frame into the strings shown in inspection rows. Fixed strings and
 * per-structure names are built once in function statics and then shared, so per frame mainly the
 * value texts are made. setValueText formats plain numbers through a ShortText and hands lists,
 * byte dumps and composed texts to longValueText. For repeated tables, entryLimits must run first,
 * because noteText needs its result to decide which entries carry a note.
 */
#include "link/frameinfotexts.h"

#include "link/commands.h"
#include "link/configmap.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <array>
#include <map>

namespace uwb {
namespace frameinfo {

using hextext::appendBytes;

const Keys &keys()
{
    // Built on first use and kept for the whole run, so noteText can return references into it.
    static const Keys k;
    return k;
}

QVariantMap emptyMap(const QStringList &keysInOrder)
{
    std::map<QString, QVariant> m;
    // Keys given in ascending order make each end hint exact and the insertion cheap. Another
    // order still gives a sorted map, only more slowly, and a repeated key is kept once.
    for (const QString &key : keysInOrder)
        m.emplace_hint(m.end(), key, QVariant());
    return QVariantMap(std::move(m));
}

QVariantMap row(const QString &name, const QString &type, const QString &value, const QString &note)
{
    static const QVariantMap proto = [] {
        const Keys &k = keys();
        return emptyMap({k.name, k.note, k.type, k.value});
    }();
    // r shares the prototype's tree until begin() detaches it, so the prototype keeps its empty
    // values. The four writes go by position, not by key, and rely on the sorted order name, note,
    // type, value.
    QVariantMap r = proto;
    auto it = r.begin(); // the one copy of the tree
    (it++).value() = name;
    (it++).value() = note;
    (it++).value() = type;
    it.value() = value;
    return r;
}

QString h4d(quint32 v)
{
    // For example, 0x1234 gives "0x1234 (4660)".
    ShortText t;
    putH4D(t, v);
    return t.toString();
}

QString bytesText(const QByteArray &frame, int from, int count, char sep)
{
    QString s;
    // Nothing here checks the range against the frame's size, so the caller must. Three bytes take
    // 8 characters with a separator and 6 when sep is 0.
    appendBytes(s, frame.constData(), from, count, sep);
    return s;
}

namespace {
// Formats whose texts can be long or need more than the field's number.
QString longValueText(const QByteArray &frame, const FieldDef &f)
{
    QString s;
    switch (f.format) {
    case ValueFormat::B:
        return bytesText(frame, f.offset, f.byteSize());
    case ValueFormat::E:
        return bytesText(frame, f.offset, f.byteSize(), 0);
    case ValueFormat::L:
        for (int i = 0; i < f.count; ++i) {
            if (i)
                s += QLatin1String(", ");
            s += QString::number(readField(frame, f, i));
        }
        return s;
    case ValueFormat::V:
        // The raw bytes come first, then the same bytes as readable text in parentheses.
        s = bytesText(frame, f.offset, 3);
        s += QLatin1String(" (");
        s += firmwareVersionText(quint8(readField(frame, f, 0)), quint8(readField(frame, f, 1)),
                                 quint8(readField(frame, f, 2)));
        s += QLatin1Char(')');
        return s;
    case ValueFormat::T:
        s = bytesText(frame, f.offset, 4);
        s += QLatin1String(" (");
        s += buildDateText(quint8(readField(frame, f, 0)), quint8(readField(frame, f, 1)),
                           quint8(readField(frame, f, 2)), quint8(readField(frame, f, 3)));
        s += QLatin1Char(')');
        return s;
    case ValueFormat::Masked:
        // The text does not depend on the frame, so key bytes never reach the row. The builder
        // relies on this when it gives such fields an empty RowKey.
        return maskedStsKeyText();
    default:
        break;
    }
    return s;
}
} // namespace

void setValueText(QString &out, const QByteArray &frame, const FieldDef &f)
{
    // Element 0 only; the formats that fall to the default branch read the field again in
    // longValueText.
    const qint64 v = readField(frame, f);
    ShortText t;
    switch (f.format) {
    case ValueFormat::D:
        t.dec(v);
        break;
    case ValueFormat::H2:
        t.put("0x");
        t.hex(quint32(v), 2);
        break;
    case ValueFormat::H4:
        t.put("0x");
        t.hex(quint32(v), 4);
        break;
    case ValueFormat::H4D:
        // The mask drops the sign extension of a negative 16-bit value: -1 becomes 0xFFFF and
        // shows 65535, not 4294967295.
        putH4D(t, quint32(v) & 0xFFFFu);
        break;
    case ValueFormat::H8D:
        t.put("0x");
        t.hex(quint32(v), 8);
        t.put(" (");
        // The unsigned cast keeps the decimal in step with the hex digits when the top bit is set.
        t.dec(quint32(v));
        t.put(")");
        break;
    case ValueFormat::M:
        t.put("0X");
        t.hex(quint32(v), 4);
        break;
    default:
        out = longValueText(frame, f);
        return;
    }
    setText(out, t);
}

EntryLimits entryLimits(const QByteArray &frame, const StructDef &def)
{
    EntryLimits l;
    if (def.command == cmd::GetExtRsp) {
        // Looked up once and reused for every later frame, so the structure must outlive these
        // references. The result is dereferenced at once, so the layout has to contain a field of
        // exactly this name.
        static const FieldDef &targetCount = *findField(def, QLatin1String("targetCount"));
        static const FieldDef &aoaCount = *findField(def, QLatin1String("nAoaLutEntryCnt"));
        // The count comes from the frame and may exceed the table, hence the cap at the table's
        // size. Other commands keep all limits at 0, so none of their entries gets a note.
        l.targets = int(qMin<qint64>(readField(frame, targetCount), kTargetEntryCount));
        l.aoa = int(qMin<qint64>(readField(frame, aoaCount), kLutEntryCount));
    } else if (def.command == cmd::GetEleLutRsp) {
        static const FieldDef &eleCount = *findField(def, QLatin1String("nEleLutEntryCnt"));
        l.ele = int(qMin<qint64>(readField(frame, eleCount), kLutEntryCount));
    }
    return l;
}

const QString &noteText(const FieldDef &f, const EntryLimits &l)
{
    const Keys &k = keys();
    switch (f.note) {
    // With a limit of 3, entries 0, 1 and 2 get the note and entry 3 gets the empty text. The
    // builder also uses that emptiness as part of the row's cache key.
    case CountNote::TargetCount: return f.entryIndex < l.targets ? k.targetNote : k.none;
    case CountNote::AoaLutCount: return f.entryIndex < l.aoa ? k.aoaNote : k.none;
    case CountNote::EleLutCount: return f.entryIndex < l.ele ? k.eleNote : k.none;
    case CountNote::None: break;
    }
    return k.none;
}

const RowTexts &rowTexts(const StructDef &def)
{
    static const auto all = [] {
        std::array<RowTexts, 256> texts;
        // Names and types are appended in field order, so index i matches def.fields.at(i). A
        // structure not listed by receivedStructDefs would get empty lists here, while the builder
        // indexes them by field.
        for (const StructDef *d : receivedStructDefs()) {
            RowTexts &t = texts[d->command];
            t.structName = QString::fromLatin1(d->structName);
            for (const FieldDef &f : d->fields) {
                t.names.append(QString::fromLatin1(f.name));
                t.types.append(QString::fromLatin1(f.typeWord));
            }
        }
        return texts;
    }();
    return all[def.command];
}

void setCrcTexts(QString &value, QString &note, quint16 receivedCrc, quint16 computedCrc)
{
    // The received CRC becomes the value and the computed one the note, which is written even when
    // both agree.
    ShortText v;
    putH4D(v, receivedCrc);
    setText(value, v);
    ShortText n;
    n.put("calc=0x");
    n.hex(computedCrc, 4);
    setText(note, n);
}

QVariantMap crcRow(quint16 receivedCrc, quint16 computedCrc)
{
    const Keys &k = keys();
    QString value, note;
    setCrcTexts(value, note, receivedCrc, computedCrc);
    return row(k.crc16, k.quint16, value, note);
}

} // namespace frameinfo
} // namespace uwb
