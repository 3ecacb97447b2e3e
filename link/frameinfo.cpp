#include "link/frameinfo.h"

#include "link/commands.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QVariantList>

#include <array>
#include <map>

namespace uwb {
namespace {

using hextext::appendBytes;
using hextext::appendHex;

struct Keys {
    const QString name = QStringLiteral("name");
    const QString type = QStringLiteral("type");
    const QString value = QStringLiteral("value");
    const QString note = QStringLiteral("note");
    const QString targetNote = QString::fromUtf8("targetCount内");
    const QString aoaNote = QString::fromUtf8("nAoaLutEntryCnt内");
    const QString eleNote = QString::fromUtf8("nEleLutEntryCnt内");
};

const Keys &keys()
{
    static const Keys k;
    return k;
}

QVariantMap row(const QString &name, const QString &type, const QString &value, const QString &note = QString())
{
    const Keys &k = keys();
    // In key order, each at the end of a plain std::map (QMap's own hinted insert checks more).
    std::map<QString, QVariant> r;
    r.emplace_hint(r.end(), k.name, name);
    r.emplace_hint(r.end(), k.note, note);
    r.emplace_hint(r.end(), k.type, type);
    r.emplace_hint(r.end(), k.value, value);
    return QVariantMap(std::move(r));
}

QString h4(quint32 v)
{
    QString s = QStringLiteral("0x");
    appendHex(s, v, 4);
    return s;
}

QString h4d(quint32 v)
{
    QString s = h4(v);
    s += QLatin1String(" (");
    s += QString::number(v);
    s += QLatin1Char(')');
    return s;
}

QString bytesText(const QByteArray &frame, int from, int count, char sep = ' ')
{
    QString s;
    appendBytes(s, frame.constData(), from, count, sep);
    return s;
}

QString valueText(const QByteArray &frame, const FieldDef &f)
{
    const qint64 v = readField(frame, f);
    QString s;
    switch (f.format) {
    case ValueFormat::D:
        return QString::number(v);
    case ValueFormat::H2:
        s = QStringLiteral("0x");
        appendHex(s, quint32(v), 2);
        return s;
    case ValueFormat::H4:
        return h4(quint32(v));
    case ValueFormat::H4D:
        return h4d(quint32(v) & 0xFFFFu);
    case ValueFormat::H8D:
        s = QStringLiteral("0x");
        appendHex(s, quint32(v), 8);
        s += QLatin1String(" (");
        s += QString::number(quint32(v));
        s += QLatin1Char(')');
        return s;
    case ValueFormat::M:
        s = QStringLiteral("0X");
        appendHex(s, quint32(v), 4);
        return s;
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
        return maskedStsKeyText();
    }
    return s;
}

// Entries of a repeated table below min(count field, table size) carry the note of that count.
struct EntryLimits {
    int targets = 0, aoa = 0, ele = 0;
};

EntryLimits entryLimits(const QByteArray &frame, const StructDef &def)
{
    EntryLimits l;
    if (def.command == cmd::GetExtRsp) {
        static const FieldDef &targetCount = *findField(def, QLatin1String("targetCount"));
        static const FieldDef &aoaCount = *findField(def, QLatin1String("nAoaLutEntryCnt"));
        l.targets = int(qMin<qint64>(readField(frame, targetCount), kTargetEntryCount));
        l.aoa = int(qMin<qint64>(readField(frame, aoaCount), kLutEntryCount));
    } else if (def.command == cmd::GetEleLutRsp) {
        static const FieldDef &eleCount = *findField(def, QLatin1String("nEleLutEntryCnt"));
        l.ele = int(qMin<qint64>(readField(frame, eleCount), kLutEntryCount));
    }
    return l;
}

QString noteText(const FieldDef &f, const EntryLimits &l)
{
    const Keys &k = keys();
    switch (f.note) {
    case CountNote::TargetCount: return f.entryIndex < l.targets ? k.targetNote : QString();
    case CountNote::AoaLutCount: return f.entryIndex < l.aoa ? k.aoaNote : QString();
    case CountNote::EleLutCount: return f.entryIndex < l.ele ? k.eleNote : QString();
    case CountNote::None: break;
    }
    return QString();
}

// Shown names and type words of a structure's rows as ready QStrings, made once per structure,
// so a row costs only its value text.
struct RowTexts {
    QString structName;
    QVector<QString> names, types;
};

const RowTexts &rowTexts(const StructDef &def)
{
    static const auto all = [] {
        std::array<RowTexts, 256> texts;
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

} // namespace

QVariantMap buildFrameInfo(const QByteArray &frame, quint8 cmd, quint16 receivedCrc, quint16 computedCrc, bool crcOk)
{
    FrameInfoBuilder builder;
    return builder.build(frame, cmd, receivedCrc, computedCrc, crcOk);
}

QVariantMap FrameInfoBuilder::build(const QByteArray &frame, quint8 cmd, quint16 receivedCrc, quint16 computedCrc,
                                    bool crcOk, const QString *rawHex)
{
    const int size = int(frame.size());
    const StructDef *def = structDefForCommand(cmd);
    const bool decoded = def && size >= def->minLength;
    QString structName;
    if (!def)
        structName = QLatin1String(kUnknownStructName);
    else if (decoded)
        structName = rowTexts(*def).structName;
    else
        structName = QLatin1String(def->structName) + QLatin1String(" (short)");

    // The key bytes of a basic response, or of an echoed key write, never leave this function in clear.
    StsKeyRange key = stsKeyRange(cmd);
    if (key.from < 0 && size > kCommandOffset)
        key = stsKeyRange(quint8(frame.at(kCommandOffset)));
    const int maskFrom = key.from;
    const int maskTo = key.to;

    QVariantList fields;
    fields.reserve(def && decoded ? def->fields.size() + 4 : 5);
    // A decoded frame of a command always has the same rows in the same order.
    QList<CachedSlot> *cache = decoded ? &m_rows[cmd] : nullptr;
    qsizetype slotIndex = 0;
    const auto add = [&](const QString &name, const QString &type, QString value, QString note) {
        if (!cache) {
            fields.append(row(name, type, value, note));
            return;
        }
        if (slotIndex == cache->size())
            cache->append(CachedSlot());
        CachedSlot &slot = (*cache)[slotIndex++];
        // A row that changed in every recent frame (a distance, a frame counter, the CRC) is built
        // without searching; it is searched again now and then in case it settles.
        if (slot.misses >= kMissesBeforeSkip && ++slot.skipped % kRetryEvery != 0) {
            fields.append(row(name, type, value, note));
            return;
        }
        for (const CachedRow &cached : std::as_const(slot.rows)) {
            if (cached.value == value && cached.note == note) {
                slot.misses = 0;
                slot.skipped = 0;
                fields.append(cached.row);
                return;
            }
        }
        ++slot.misses;
        CachedRow fresh{value, note, row(name, type, value, note)};
        fields.append(fresh.row);
        if (slot.rows.size() < kRowsPerSlot) {
            slot.rows.append(std::move(fresh));
        } else {
            slot.rows[slot.next] = std::move(fresh);
            slot.next = (slot.next + 1) % kRowsPerSlot;
        }
    };
    if (size >= 2)
        add(QStringLiteral("Header[2]"), QStringLiteral("quint8[2]"), bytesText(frame, 0, 2), QString());
    if (size >= 4)
        add(QStringLiteral("PayloadLen"), QStringLiteral("quint16"),
            h4d(quint8(frame.at(2)) | (quint8(frame.at(3)) << 8)), QString());
    if (size >= 5) {
        QString c = QStringLiteral("0x");
        appendHex(c, quint8(frame.at(kCommandOffset)), 2);
        add(QStringLiteral("Cmd"), QStringLiteral("quint8"), c, QString());
    }

    if (decoded) {
        const EntryLimits limits = entryLimits(frame, *def);
        const RowTexts &texts = rowTexts(*def);
        for (int i = 0; i < def->fields.size(); ++i) {
            const FieldDef &f = def->fields.at(i);
            add(texts.names.at(i), texts.types.at(i), valueText(frame, f), noteText(f, limits));
        }
    } else if (size >= kMinFrameLength) {
        const int n = size - kEnvelopeOverhead;
        QString payload;
        appendBytes(payload, frame.constData(), kPayloadOffset, n, ' ', maskFrom, maskTo);
        fields.append(row(QStringLiteral("Payload"), QStringLiteral("quint8[%1]").arg(n), payload));
    }

    if (size >= 2) {
        QString note = QStringLiteral("calc=");
        note += h4(computedCrc);
        add(QStringLiteral("CRC16"), QStringLiteral("quint16"), h4d(receivedCrc), note);
    }

    QString hex;
    if (rawHex)
        hex = *rawHex;
    else
        appendBytes(hex, frame.constData(), 0, size, ' ', maskFrom, maskTo);

    // In key order, each at the end: no key comparisons.
    std::map<QString, QVariant> info;
    info.emplace_hint(info.end(), QStringLiteral("cmd"), int(cmd));
    info.emplace_hint(info.end(), QStringLiteral("crcCalc"), int(computedCrc));
    info.emplace_hint(info.end(), QStringLiteral("crcCalcText"), h4(computedCrc));
    info.emplace_hint(info.end(), QStringLiteral("crcIn"), int(receivedCrc));
    info.emplace_hint(info.end(), QStringLiteral("crcInText"), h4(receivedCrc));
    info.emplace_hint(info.end(), QStringLiteral("crcOk"), crcOk);
    info.emplace_hint(info.end(), QStringLiteral("fields"), std::move(fields));
    info.emplace_hint(info.end(), QStringLiteral("length"), qint64(size));
    info.emplace_hint(info.end(), QStringLiteral("rawHex"), hex);
    info.emplace_hint(info.end(), QStringLiteral("structName"), structName);
    return QVariantMap(std::move(info));
}

} // namespace uwb
