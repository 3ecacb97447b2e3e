#include "link/frameinfo.h"

#include "link/commands.h"
#include "link/asciitext.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QVariantList>

#include <array>
#include <cstring>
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
    const QString header = QStringLiteral("Header[2]");
    const QString payloadLen = QStringLiteral("PayloadLen");
    const QString cmd = QStringLiteral("Cmd");
    const QString crc16 = QStringLiteral("CRC16");
    const QString quint8 = QStringLiteral("quint8");
    const QString quint8x2 = QStringLiteral("quint8[2]");
    const QString quint16 = QStringLiteral("quint16");
};

const Keys &keys()
{
    static const Keys k;
    return k;
}

// A map of these keys with empty values: a copy of it takes the keys' order and tree without
// comparing them again.
QVariantMap emptyMap(std::initializer_list<QString> keysInOrder)
{
    std::map<QString, QVariant> m;
    for (const QString &key : keysInOrder)
        m.emplace_hint(m.end(), key, QVariant());
    return QVariantMap(std::move(m));
}

QVariantMap row(const QString &name, const QString &type, const QString &value, const QString &note = QString())
{
    static const QVariantMap proto = [] {
        const Keys &k = keys();
        return emptyMap({k.name, k.note, k.type, k.value});
    }();
    QVariantMap r = proto;
    auto it = r.begin(); // the one copy of the tree
    (it++).value() = name;
    (it++).value() = note;
    (it++).value() = type;
    it.value() = value;
    return r;
}

using ShortText = AsciiText<48>;

QString h4(quint32 v)
{
    ShortText t;
    t.put("0x");
    t.hex(v, 4);
    return t.toString();
}

QString h4d(quint32 v)
{
    ShortText t;
    t.put("0x");
    t.hex(v, 4);
    t.put(" (");
    t.dec(v);
    t.put(")");
    return t.toString();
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
    ShortText t;
    switch (f.format) {
    case ValueFormat::D:
        t.dec(v);
        return t.toString();
    case ValueFormat::H2:
        t.put("0x");
        t.hex(quint32(v), 2);
        return t.toString();
    case ValueFormat::H4:
        return h4(quint32(v));
    case ValueFormat::H4D:
        return h4d(quint32(v) & 0xFFFFu);
    case ValueFormat::H8D:
        t.put("0x");
        t.hex(quint32(v), 8);
        t.put(" (");
        t.dec(quint32(v));
        t.put(")");
        return t.toString();
    case ValueFormat::M:
        t.put("0X");
        t.hex(quint32(v), 4);
        return t.toString();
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

QVariantMap crcRow(quint16 receivedCrc, quint16 computedCrc)
{
    const Keys &k = keys();
    ShortText note;
    note.put("calc=0x");
    note.hex(computedCrc, 4);
    return row(k.crc16, k.quint16, h4d(receivedCrc), note.toString());
}

// What a row of a decoded frame is made from: the bytes of its field (those of up to eight bytes
// packed into a number, wider ones compared in place) and whether its note is shown.
struct RowKey {
    quint64 narrow = 0;
    const char *wide = nullptr;
    int wideSize = 0;
    bool noted = false;
};

RowKey fieldKey(const QByteArray &frame, int offset, int size, bool noted)
{
    RowKey k;
    k.noted = noted;
    if (size <= 8) {
        const char *p = frame.constData() + offset;
        for (int i = 0; i < size; ++i)
            k.narrow |= quint64(quint8(p[i])) << (8 * i);
    } else {
        k.wide = frame.constData() + offset;
        k.wideSize = size;
    }
    return k;
}

// The last few distinct rows of one row position of one command.
class RowSlot
{
public:
    const QVariant *find(const RowKey &k) const
    {
        for (int i = 0; i < m_used; ++i) {
            const Entry &e = m_entries[i];
            if (e.narrow == k.narrow && e.noted == k.noted && e.wide.size() == k.wideSize
                && (k.wideSize == 0 || std::memcmp(e.wide.constData(), k.wide, size_t(k.wideSize)) == 0))
                return &e.row;
        }
        return nullptr;
    }
    void store(const RowKey &k, const QVariant &row)
    {
        Entry *slot;
        if (m_used < kEntries) {
            slot = &m_entries[m_used++];
        } else {
            slot = &m_entries[m_next];
            m_next = (m_next + 1) % kEntries;
        }
        Entry &e = *slot;
        e.narrow = k.narrow;
        e.noted = k.noted;
        if (k.wideSize > 0)
            e.wide = QByteArray(k.wide, k.wideSize);
        else
            e.wide.clear();
        e.row = row;
    }

private:
    static constexpr int kEntries = 8;
    struct Entry {
        quint64 narrow = 0;
        QByteArray wide;
        bool noted = false;
        QVariant row;
    };
    std::array<Entry, kEntries> m_entries;
    int m_used = 0;
    int m_next = 0; // replaced next once all entries are in use
};

} // namespace

struct FrameInfoBuilder::CommandCache {
    QVector<RowSlot> rowSlots; // header rows, the structure's fields, the CRC row
    // The last frame of the command without key bytes, and its map.
    QByteArray lastFrame;
    quint16 lastReceivedCrc = 0;
    quint16 lastComputedCrc = 0;
    bool lastCrcOk = false;
    QVariantMap lastInfo;
};

FrameInfoBuilder::FrameInfoBuilder() = default;
FrameInfoBuilder::~FrameInfoBuilder() = default;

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

    // The key bytes of a basic response, or of an echoed key write, never leave this function in clear.
    StsKeyRange key = stsKeyRange(cmd);
    if (key.from < 0 && size > kCommandOffset)
        key = stsKeyRange(quint8(frame.at(kCommandOffset)));
    const int maskFrom = key.from;
    const int maskTo = key.to;

    // A decoded frame of a command always has the same rows in the same order.
    CommandCache *cache = nullptr;
    if (decoded) {
        std::unique_ptr<CommandCache> &c = m_commands[cmd];
        if (!c) {
            c = std::make_unique<CommandCache>();
            c->rowSlots.resize(3 + def->fields.size() + 1);
        }
        cache = c.get();
        // Frames that carry key bytes are not kept here, not even as bytes.
        if (maskFrom < 0 && !cache->lastInfo.isEmpty() && cache->lastReceivedCrc == receivedCrc
            && cache->lastComputedCrc == computedCrc && cache->lastCrcOk == crcOk && cache->lastFrame == frame)
            return cache->lastInfo;
    }

    QString structName;
    if (!def)
        structName = QLatin1String(kUnknownStructName);
    else if (decoded)
        structName = rowTexts(*def).structName;
    else
        structName = QLatin1String(def->structName) + QLatin1String(" (short)");

    QVariantList fields;
    if (decoded) {
        fields.reserve(cache->rowSlots.size());
        const EntryLimits limits = entryLimits(frame, *def);
        const RowTexts &texts = rowTexts(*def);
        const Keys &k = keys();
        RowSlot *slot = cache->rowSlots.data();
        // Looks the row up by its bytes; builds and keeps it when it is new.
        const auto add = [&fields](RowSlot &s, const RowKey &rk, auto &&make) {
            if (const QVariant *hit = s.find(rk)) {
                fields.append(*hit);
                return;
            }
            const QVariant fresh = make();
            s.store(rk, fresh);
            fields.append(fresh);
        };
        add(*slot++, fieldKey(frame, 0, 2, false), [&] {
            return QVariant(row(k.header, k.quint8x2, bytesText(frame, 0, 2)));
        });
        add(*slot++, fieldKey(frame, 2, 2, false), [&] {
            return QVariant(row(k.payloadLen, k.quint16, h4d(quint8(frame.at(2)) | (quint8(frame.at(3)) << 8))));
        });
        add(*slot++, fieldKey(frame, kCommandOffset, 1, false), [&] {
            ShortText c;
            c.put("0x");
            c.hex(quint8(frame.at(kCommandOffset)), 2);
            return QVariant(row(k.cmd, k.quint8, c.toString()));
        });
        for (int i = 0; i < def->fields.size(); ++i) {
            const FieldDef &f = def->fields.at(i);
            const QString note = noteText(f, limits);
            // The key's row is one fixed text: its bytes are not even compared.
            const RowKey rk = f.format == ValueFormat::Masked ? RowKey{}
                                                              : fieldKey(frame, f.offset, f.byteSize(), !note.isEmpty());
            add(*slot++, rk, [&] { return QVariant(row(texts.names.at(i), texts.types.at(i), valueText(frame, f), note)); });
        }
        RowKey crcKey;
        crcKey.narrow = receivedCrc | quint64(computedCrc) << 16;
        add(*slot++, crcKey, [&] { return QVariant(crcRow(receivedCrc, computedCrc)); });
    } else {
        const Keys &k = keys();
        fields.reserve(5);
        if (size >= 2)
            fields.append(row(k.header, k.quint8x2, bytesText(frame, 0, 2)));
        if (size >= 4)
            fields.append(row(k.payloadLen, k.quint16, h4d(quint8(frame.at(2)) | (quint8(frame.at(3)) << 8))));
        if (size >= 5) {
            ShortText c;
            c.put("0x");
            c.hex(quint8(frame.at(kCommandOffset)), 2);
            fields.append(row(k.cmd, k.quint8, c.toString()));
        }
        if (size >= kMinFrameLength) {
            const int n = size - kEnvelopeOverhead;
            QString payload;
            appendBytes(payload, frame.constData(), kPayloadOffset, n, ' ', maskFrom, maskTo);
            fields.append(row(QStringLiteral("Payload"), QStringLiteral("quint8[%1]").arg(n), payload));
        }
        if (size >= 2)
            fields.append(crcRow(receivedCrc, computedCrc));
    }

    QString hex;
    if (rawHex) {
        hex = *rawHex;
    } else {
        hex.reserve(size * 3);
        appendBytes(hex, frame.constData(), 0, size, ' ', maskFrom, maskTo);
    }

    static const QVariantMap proto =
        emptyMap({QStringLiteral("cmd"), QStringLiteral("crcCalc"), QStringLiteral("crcCalcText"), QStringLiteral("crcIn"),
                  QStringLiteral("crcInText"), QStringLiteral("crcOk"), QStringLiteral("fields"), QStringLiteral("length"),
                  QStringLiteral("rawHex"), QStringLiteral("structName")});
    QVariantMap result = proto;
    auto it = result.begin(); // the one copy of the tree; values in key order
    (it++).value() = int(cmd);
    (it++).value() = int(computedCrc);
    (it++).value() = h4(computedCrc);
    (it++).value() = int(receivedCrc);
    (it++).value() = h4(receivedCrc);
    (it++).value() = crcOk;
    (it++).value() = std::move(fields);
    (it++).value() = qint64(size);
    (it++).value() = std::move(hex);
    it.value() = std::move(structName);
    if (cache && maskFrom < 0) {
        // Own bytes, not a share of the caller's: its buffer is reused for the next frame.
        cache->lastFrame.resize(size);
        std::memcpy(cache->lastFrame.data(), frame.constData(), size_t(size));
        cache->lastReceivedCrc = receivedCrc;
        cache->lastComputedCrc = computedCrc;
        cache->lastCrcOk = crcOk;
        cache->lastInfo = result;
    }
    return result;
}

} // namespace uwb
