#include "link/frameinfo.h"

#include "link/commands.h"
#include "link/frame.h"
#include "link/frameinfokeys.h"
#include "link/frameinfotexts.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QVariantList>

#include <array>
#include <cstring>
#include <vector>

namespace uwb {
namespace {

using hextext::appendBytes;
using namespace frameinfo;

// The string, list or map a variant holds, to change in place (a copy someone else holds is
// detached from by the container itself, so what was handed out never changes).
QString &textIn(QVariant &v)
{
    if (v.typeId() != QMetaType::QString)
        v = QVariant(QString());
    return *static_cast<QString *>(v.data());
}

QVariantList &listIn(QVariant &v)
{
    if (v.typeId() != QMetaType::QVariantList)
        v = QVariant(QVariantList());
    return *static_cast<QVariantList *>(v.data());
}

// The note and value texts of a row of these name and type, made first when `row` is none.
struct RowTextRefs {
    QString &note;
    QString &value;
};

RowTextRefs editRow(QVariant &row, const QString &name, const QString &type)
{
    if (row.typeId() != QMetaType::QVariantMap)
        row = QVariant(uwb::row(name, type, QString(), QString()));
    QVariantMap &m = *static_cast<QVariantMap *>(row.data());
    auto it = m.begin(); // keys in order: name, note, type, value
    ++it;
    QString &note = textIn(it.value());
    ++it;
    ++it;
    return {note, textIn(it.value())};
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
        // The bytes as they lie: only compared with the same field's bytes of other frames.
        const char *p = frame.constData() + offset;
        switch (size) {
        case 1: k.narrow = quint8(*p); break;
        case 2: { quint16 v; std::memcpy(&v, p, 2); k.narrow = v; break; }
        case 4: { quint32 v; std::memcpy(&v, p, 4); k.narrow = v; break; }
        default:
            for (int i = 0; i < size; ++i)
                k.narrow |= quint64(quint8(p[i])) << (8 * i);
        }
    } else {
        k.wide = frame.constData() + offset;
        k.wideSize = size;
    }
    return k;
}

// The last few distinct rows of one row position of one command, and which of them the
// command's current map shows.
class RowSlot
{
public:
    // The row for `k` when it is not the one shown now: a kept one, or null.
    bool isCurrent(const RowKey &k) const { return m_current >= 0 && matches(m_entries[m_current], k); }
    const QVariant *find(const RowKey &k)
    {
        for (int i = 0; i < int(m_entries.size()); ++i) {
            if (matches(m_entries[i], k)) {
                m_current = i;
                return &m_entries[i].row;
            }
        }
        return nullptr;
    }
    // The entry for a new row: unused, or the oldest. Its row keeps its storage for the new texts.
    QVariant &replace(const RowKey &k)
    {
        int i;
        if (m_entries.size() < kEntries) {
            i = int(m_entries.size());
            m_entries.emplace_back();
        } else {
            i = m_next;
            m_next = (m_next + 1) % int(kEntries);
        }
        Entry &e = m_entries[i];
        e.narrow = k.narrow;
        e.noted = k.noted;
        if (k.wideSize > 0)
            e.wide = QByteArray(k.wide, k.wideSize);
        else
            e.wide.clear();
        m_current = i;
        return e.row;
    }

private:
    static constexpr size_t kEntries = 8;
    struct Entry {
        quint64 narrow = 0;
        QByteArray wide;
        bool noted = false;
        QVariant row;
    };
    static bool matches(const Entry &e, const RowKey &k)
    {
        return e.narrow == k.narrow && e.noted == k.noted && e.wide.size() == k.wideSize
            && (k.wideSize == 0 || std::memcmp(e.wide.constData(), k.wide, size_t(k.wideSize)) == 0);
    }
    std::vector<Entry> m_entries; // grows to kEntries: a builder for one frame stays small
    int m_next = 0;     // replaced next once all entries are in use
    int m_current = -1; // shown in the command's map
};

const QVariantMap &infoPrototype()
{
    static const QVariantMap proto =
        emptyMap(infokey::frameKeys());
    return proto;
}

// Fills the ten entries of `info` (a copy of the prototype) in key order; `fill` fills the rows.
template <typename FillRows>
void fillInfo(QVariantMap &info, quint8 cmd, quint16 receivedCrc, quint16 computedCrc, bool crcOk, qsizetype size,
              const QString &structName, FillRows &&fill, const QString *rawHex, const QByteArray &frame,
              StsKeyRange mask)
{
    auto it = info.begin(); // detaches a map someone else still holds
    (it++).value() = int(cmd);
    (it++).value() = int(computedCrc);
    setH4(textIn((it++).value()), computedCrc);
    (it++).value() = int(receivedCrc);
    setH4(textIn((it++).value()), receivedCrc);
    (it++).value() = crcOk;
    fill(listIn((it++).value()));
    (it++).value() = qint64(size);
    QString &hex = textIn((it++).value());
    if (rawHex) {
        hex = *rawHex;
    } else {
        hex.resize(0);
        appendBytes(hex, frame.constData(), 0, int(size), ' ', mask.from, mask.to);
    }
    QString &name = textIn(it.value());
    if (!name.isSharedWith(structName))
        name = structName;
}

} // namespace

struct FrameInfoBuilder::CommandCache {
    QVector<RowSlot> rowSlots; // header rows, the structure's fields, the CRC row
    QVariantMap info;          // the map of the last decoded frame; changed in place for the next
    // The last frame, unless it carried key bytes, and its CRC facts.
    bool lastValid = false;
    QByteArray lastFrame;
    quint16 lastReceivedCrc = 0;
    quint16 lastComputedCrc = 0;
    bool lastCrcOk = false;
};

FrameInfoBuilder::FrameInfoBuilder() = default;
FrameInfoBuilder::~FrameInfoBuilder() = default;

QString frameStructName(quint8 cmd, qsizetype size)
{
    const StructDef *def = structDefForCommand(cmd);
    if (!def)
        return QString(QLatin1String(kUnknownStructName));
    if (size < def->minLength)
        return QLatin1String(def->structName) + QLatin1String(" (short)");
    return rowTexts(*def).structName; // shared, not made again
}

StsKeyRange inspectionKeyRange(const QByteArray &frame, quint8 cmd)
{
    StsKeyRange key = stsKeyRange(cmd);
    if (key.from < 0 && frame.size() > kCommandOffset)
        key = stsKeyRange(quint8(frame.at(kCommandOffset)));
    return key;
}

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
    const StsKeyRange key = inspectionKeyRange(frame, cmd);
    const Keys &k = keys();

    if (!decoded) {
        // Unknown commands and short frames: rare, built afresh.
        const QString structName = frameStructName(cmd, size);
        QVariantMap info = infoPrototype();
        const auto rows = [&](QVariantList &fields) {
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
                appendBytes(payload, frame.constData(), kPayloadOffset, n, ' ', key.from, key.to);
                fields.append(row(QStringLiteral("Payload"), QStringLiteral("quint8[%1]").arg(n), payload));
            }
            if (size >= 2)
                fields.append(crcRow(receivedCrc, computedCrc));
        };
        fillInfo(info, cmd, receivedCrc, computedCrc, crcOk, size, structName, rows, rawHex, frame, key);
        return info;
    }

    // A decoded frame of a command always has the same rows in the same order.
    std::unique_ptr<CommandCache> &slotCache = m_commands[cmd];
    if (!slotCache) {
        slotCache = std::make_unique<CommandCache>();
        slotCache->rowSlots.resize(3 + def->fields.size() + 1);
        slotCache->info = infoPrototype();
    }
    CommandCache &c = *slotCache;
    if (c.lastValid && c.lastReceivedCrc == receivedCrc && c.lastComputedCrc == computedCrc && c.lastCrcOk == crcOk
        && c.lastFrame == frame)
        return c.info;

    const RowTexts &texts = rowTexts(*def);
    const auto rows = [&](QVariantList &fields) {
        if (fields.size() != c.rowSlots.size())
            fields.resize(c.rowSlots.size());
        RowSlot *slot = c.rowSlots.data();
        int at = 0;
        // Leaves a row that did not change; takes a kept one; or writes the texts of a new one.
        const auto place = [&](const RowKey &rk, const QString &name, const QString &type, auto &&write) {
            RowSlot &s = *slot++;
            const int i = at++;
            if (s.isCurrent(rk))
                return;
            if (const QVariant *kept = s.find(rk)) {
                fields[i] = *kept;
                return;
            }
            QVariant &fresh = s.replace(rk);
            if (fresh.isValid()) {
                const RowTextRefs refs = editRow(fresh, name, type);
                write(refs.value, refs.note);
            } else {
                QString value, note;
                write(value, note);
                fresh = QVariant(row(name, type, value, note));
            }
            fields[i] = fresh;
        };
        place(fieldKey(frame, 0, 2, false), k.header, k.quint8x2, [&](QString &value, QString &) {
            ShortText t;
            t.hex(quint8(frame.at(0)), 2);
            t.put(' ');
            t.hex(quint8(frame.at(1)), 2);
            setText(value, t);
        });
        place(fieldKey(frame, 2, 2, false), k.payloadLen, k.quint16, [&](QString &value, QString &) {
            ShortText t;
            putH4D(t, quint8(frame.at(2)) | (quint8(frame.at(3)) << 8));
            setText(value, t);
        });
        place(fieldKey(frame, kCommandOffset, 1, false), k.cmd, k.quint8, [&](QString &value, QString &) {
            ShortText t;
            t.put("0x");
            t.hex(quint8(frame.at(kCommandOffset)), 2);
            setText(value, t);
        });
        const EntryLimits limits = entryLimits(frame, *def);
        for (int i = 0; i < def->fields.size(); ++i) {
            const FieldDef &f = def->fields.at(i);
            const QString &note = noteText(f, limits);
            // The key's row is one fixed text: its bytes are not even compared.
            const RowKey rk = f.format == ValueFormat::Masked ? RowKey{}
                                                              : fieldKey(frame, f.offset, f.byteSize(), !note.isEmpty());
            place(rk, texts.names.at(i), texts.types.at(i), [&](QString &value, QString &rowNote) {
                setValueText(value, frame, f);
                if (!rowNote.isSharedWith(note))
                    rowNote = note;
            });
        }
        RowKey crcKey;
        crcKey.narrow = receivedCrc | quint64(computedCrc) << 16;
        place(crcKey, k.crc16, k.quint16, [&](QString &value, QString &note) {
            setCrcTexts(value, note, receivedCrc, computedCrc);
        });
    };
    fillInfo(c.info, cmd, receivedCrc, computedCrc, crcOk, size, texts.structName, rows, rawHex, frame, key);

    // Own bytes, not a share of the caller's: its buffer is reused for the next frame. Frames
    // with key bytes are not kept, not even as bytes.
    c.lastValid = key.from < 0;
    if (c.lastValid) {
        c.lastFrame.resize(size);
        std::memcpy(c.lastFrame.data(), frame.constData(), size_t(size));
        c.lastReceivedCrc = receivedCrc;
        c.lastComputedCrc = computedCrc;
        c.lastCrcOk = crcOk;
    } else {
        c.lastFrame.clear();
    }
    return c.info;
}

} // namespace uwb
