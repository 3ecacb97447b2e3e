#include "inspect/heldframes.h"

#include "inspect/framelisting.h"
#include "link/commands.h"
#include "link/frameinfo.h"
#include "link/frameinfokeys.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QVariantList>

#include <cstring>

namespace uwb::inspect {
namespace {

// The keys of the link's map in the order the map keeps them (sorted).
using namespace infokey;
constexpr int LinkKeyCount = FrameKeyCount;

struct Keys {
    const QStringList names = frameKeys();
};

const Keys &keys()
{
    // Built at the first call and shared from then on, so a frame costs no new key list.
    static const Keys k;
    return k;
}

// Hex digit values by character, -1 for anything else.
struct HexDigits {
    // Signed is spelled out: plain char may be unsigned, and -1 would then read back as 255.
    signed char value[128];
    constexpr HexDigits() : value()
    {
        for (int c = 0; c < 128; ++c)
            value[c] = c >= '0' && c <= '9' ? c - '0'
                : c >= 'A' && c <= 'F'      ? c - 'A' + 10
                : c >= 'a' && c <= 'f'      ? c - 'a' + 10
                                            : -1;
    }
};
constexpr HexDigits kHexDigits;

int hexDigit(char16_t c)
{
    // Characters past ASCII are turned away before they can index beyond the table.
    return c < 128 ? kHexDigits.value[c] : -1;
}

// "A5 5A ** 01": the bytes of the link's hex dump, a masked byte read as 0. False on any other text.
bool readHexDump(const QString &text, QByteArray *out)
{
    const qsizetype n = text.size();
    // Empty text is a valid dump of no bytes; the length test below would refuse it, as 1 % 3 is
    // not 0.
    if (n == 0) {
        out->clear();
        return true;
    }
    // Two digits per byte with one space between them: "A5 5A 01" has 8 characters, and (8 + 1) /
    // 3 gives its 3 bytes.
    if ((n + 1) % 3 != 0)
        return false;
    out->resize((n + 1) / 3);
    char *bytes = out->data();
    const char16_t *c = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0, b = 0; i < n; i += 3, ++b) {
        // No space follows the last byte, so the separator is tested only where one lies inside
        // the text.
        if (i + 2 < n && c[i + 2] != u' ')
            return false;
        const int hi = hexDigit(c[i]), lo = hexDigit(c[i + 1]);
        // A digit of -1 makes the OR negative, so one test covers both. "A5" gives 10 << 4 | 5 =
        // 165.
        if ((hi | lo) >= 0) {
            bytes[b] = char(hi << 4 | lo);
        } else if (c[i] == u'*' && c[i + 1] == u'*') {
            bytes[b] = 0;
        } else {
            return false;
        }
    }
    return true;
}

// The structure name the link gives a frame of this command and size.
bool isLinkStructName(const QString &name, int cmd, qsizetype size)
{
    const StructDef *def = structDefForCommand(quint8(cmd));
    if (!def)
        return name == QLatin1String(structNameForCommand(quint8(cmd)));
    if (size >= def->minLength)
        return name == QLatin1String(def->structName);
    // The suffix is 8 characters long, hence the 8 chopped off; a name made of the suffix alone is
    // refused.
    return name.size() > 8 && name.endsWith(QLatin1String(" (short)"))
        && QStringView(name).chopped(8) == QLatin1String(def->structName);
}

template<typename T>
const T *valueOf(const QVariant *value)
{
    // The type must match exactly, without conversion: a length stored as int makes the whole map
    // count as foreign. The pointer leads into the variant, so it is good only while the map is.
    return value->metaType() == QMetaType::fromType<T>() ? static_cast<const T *>(value->constData()) : nullptr;
}

// Reads a map of the link's form into *frame; false when it is not one (then *frame is left half written).
bool readLinkMap(const QVariant *const *values, HeldFrame *frame)
{
    const QString *name = valueOf<QString>(values[StructName]);
    const int *cmd = valueOf<int>(values[Cmd]);
    const qlonglong *length = valueOf<qlonglong>(values[Length]);
    const bool *crcOk = valueOf<bool>(values[CrcOk]);
    const int *crcIn = valueOf<int>(values[CrcIn]);
    const int *crcCalc = valueOf<int>(values[CrcCalc]);
    const QString *rawHex = valueOf<QString>(values[RawHex]);
    if (!name || !cmd || !length || !crcOk || !crcIn || !crcCalc || !rawHex)
        return false;
    // The order counts: the dump is decoded before its size is compared with the length, and the
    // name comes last because its check narrows the command to 8 bits and needs the byte count.
    if (*cmd < 0 || *cmd > 0xFF || *crcIn < 0 || *crcIn > 0xFFFF || *crcCalc < 0 || *crcCalc > 0xFFFF
        || !readHexDump(*rawHex, &frame->bytes) || frame->bytes.size() != *length
        || !isLinkStructName(*name, *cmd, frame->bytes.size()))
        return false;
    frame->structName = *name;
    const QString type = name->trimmed();
    frame->type = type.isEmpty() ? QStringLiteral("UnknownFrame") : type;
    frame->length = *length;
    frame->cmd = *cmd;
    frame->crcIn = quint16(*crcIn);
    frame->crcCalc = quint16(*crcCalc);
    frame->crcOk = *crcOk;
    // A reused slot may still hold an older frame's map, which frameInfoOf would return in place
    // of this frame.
    if (!frame->info.isEmpty())
        frame->info = QVariantMap();
    return true;
}

// Sets the compact fields too, since the slot may hold an older frame or what readLinkMap had half
// written before it gave up.
void holdWholeMap(const QVariantMap &frameInfo, HeldFrame *frame)
{
    frame->info = frameInfo;
    frame->type = structTypeOf(frameInfo);
    frame->structName = QString();
    frame->bytes = QByteArray();
    frame->length = 0;
    frame->cmd = 0;
    frame->crcIn = 0;
    frame->crcCalc = 0;
    frame->crcOk = frameCrcGood(frameInfo);
}

} // namespace

void holdFrameInto(const QVariantMap &frameInfo, HeldFrame *frame)
{
    frame->module = 0;
    if (frameInfo.size() == LinkKeyCount) {
        // One walk over the map instead of a lookup per key: the link's keys come in this order.
        const Keys &k = keys();
        const QVariant *values[LinkKeyCount];
        int i = 0;
        for (auto it = frameInfo.cbegin(), end = frameInfo.cend(); it != end && it.key() == k.names[i]; ++it)
            values[i++] = &it.value();
        if (i == LinkKeyCount && readLinkMap(values, frame))
            return;
    }
    holdWholeMap(frameInfo, frame);
}

void holdFrameInto(const InspectableFrame &cut, HeldFrame *frame)
{
    const QByteArray &bytes = cut.bytes;
    const qsizetype size = bytes.size();
    // The slot's own buffer is written over: the cut frame's buffer is the link's.
    frame->bytes.resize(size);
    char *held = frame->bytes.data();
    std::memcpy(held, bytes.constData(), size_t(size));
    // Blanked where the map's dump shows "**", as a dump read back would give them.
    const StsKeyRange key = inspectionKeyRange(bytes, cut.command);
    for (qsizetype i = qMax(0, key.from), end = qMin<qsizetype>(key.to, size); i < end; ++i)
        held[i] = 0;
    QString name = frameStructName(cut.command, size);
    if (!frame->structName.isSharedWith(name))
        frame->structName = std::move(name);
    if (!frame->type.isSharedWith(frame->structName)) {
        const QString type = frame->structName.trimmed();
        frame->type = type.isEmpty() ? QStringLiteral("UnknownFrame") : type;
    }
    frame->length = size;
    frame->cmd = cut.command;
    frame->crcIn = cut.receivedCrc;
    frame->crcCalc = cut.computedCrc;
    frame->crcOk = cut.crcOk;
    frame->module = cut.module;
    if (!frame->info.isEmpty())
        frame->info = QVariantMap();
}

HeldFrame holdFrame(const QVariantMap &frameInfo)
{
    HeldFrame frame;
    holdFrameInto(frameInfo, &frame);
    return frame;
}

QVariantMap frameInfoOf(const HeldFrame &frame)
{
    if (!frame.info.isEmpty() || frame.structName.isEmpty())
        return frame.info;
    // The key bytes were blanked, but the link masks them again by the command alone.
    return buildFrameInfo(frame.bytes, quint8(frame.cmd), frame.crcIn, frame.crcCalc, frame.crcOk);
}

QString heldFrameText(const HeldFrame &frame)
{
    const QString time = frame.received.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (frame.structName.isEmpty())
        return frameItemText(frame.info, time);
    QString cmdText = QStringLiteral("0x");
    // Padded to two digits: command 5 is shown as 0x05.
    cmdText += QString::number(frame.cmd, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    // All five texts go in with one call, so a percent sign and digit inside a structure name is
    // not taken for a placeholder.
    return QStringLiteral("%1  %2  cmd=%3  len=%4  crc=%5")
        .arg(time, frame.structName, cmdText, QString::number(frame.length),
             frame.crcOk ? QStringLiteral("OK") : QStringLiteral("BAD"));
}

// At least one slot, because the slot arithmetic takes remainders by the ring's size.
HeldFrames::HeldFrames(int capacity)
    : m_ring(qMax(capacity, 1))
{
}

int HeldFrames::indexOf(qint64 id) const
{
    if (m_count == 0)
        return -1;
    // The distance from the oldest id is also the distance from the head slot. With 300 frames
    // held, the head at 10 and the oldest id 501, id 795 lies 294 further: (10 + 294) % 300 is
    // slot 4.
    const qint64 offset = id - m_ring.at(m_head).id;
    if (offset < 0 || offset >= m_count)
        return -1;
    const int slot = int((m_head + offset) % m_ring.size());
    return m_ring.at(slot).id == id ? slot : -1;
}

const HeldFrame *HeldFrames::find(qint64 id) const
{
    const int slot = indexOf(id);
    return slot < 0 ? nullptr : &m_ring.at(slot);
}

HeldFrame &HeldFrames::append(qint64 id)
{
    const int capacity = int(m_ring.size());
    int slot;
    if (m_count < capacity) {
        slot = (m_head + m_count) % capacity;
        ++m_count;
    } else {
        // The oldest frame's slot becomes the newest one, and the head moves on to the next
        // oldest.
        slot = m_head;
        m_head = (m_head + 1) % capacity;
    }
    HeldFrame &frame = m_ring[slot];
    frame.id = id;
    return frame;
}

void HeldFrames::clear()
{
    // Fresh records let go of the byte buffers and maps while the ring keeps its size.
    for (HeldFrame &frame : m_ring)
        frame = HeldFrame();
    m_head = 0;
    m_count = 0;
}

} // namespace uwb::inspect
