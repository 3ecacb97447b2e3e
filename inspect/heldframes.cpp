#include "inspect/heldframes.h"

#include "inspect/framelisting.h"
#include "link/commands.h"
#include "link/frameinfo.h"
#include "link/layouts.h"

#include <QVariantList>

namespace uwb::inspect {
namespace {

struct Keys {
    const QString structName = QStringLiteral("structName");
    const QString cmd = QStringLiteral("cmd");
    const QString length = QStringLiteral("length");
    const QString crcOk = QStringLiteral("crcOk");
    const QString crcIn = QStringLiteral("crcIn");
    const QString crcCalc = QStringLiteral("crcCalc");
    const QString crcInText = QStringLiteral("crcInText");
    const QString crcCalcText = QStringLiteral("crcCalcText");
    const QString rawHex = QStringLiteral("rawHex");
    const QString fields = QStringLiteral("fields");
};

const Keys &keys()
{
    static const Keys k;
    return k;
}

constexpr int kLinkMapKeys = 10;

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// "A5 5A ** 01": the bytes of the link's hex dump, a masked byte read as 0. False on any other text.
bool readHexDump(const QString &text, QByteArray *out)
{
    const qsizetype n = text.size();
    if (n == 0) {
        out->clear();
        return true;
    }
    if ((n + 1) % 3 != 0)
        return false;
    out->resize((n + 1) / 3);
    char *bytes = out->data();
    const QChar *c = text.constData();
    for (qsizetype i = 0, b = 0; i < n; i += 3, ++b) {
        if (i + 2 < n && c[i + 2] != QLatin1Char(' '))
            return false;
        if (c[i] == QLatin1Char('*') && c[i + 1] == QLatin1Char('*')) {
            bytes[b] = 0;
            continue;
        }
        const int hi = hexDigit(c[i]), lo = hexDigit(c[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[b] = char(hi << 4 | lo);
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
    return name.size() > 8 && name.endsWith(QLatin1String(" (short)"))
        && QStringView(name).chopped(8) == QLatin1String(def->structName);
}

HeldFrame wholeMap(const QVariantMap &frameInfo)
{
    HeldFrame frame;
    frame.info = frameInfo;
    frame.type = structTypeOf(frameInfo);
    frame.crcOk = frameCrcGood(frameInfo);
    return frame;
}

} // namespace

HeldFrame holdFrame(const QVariantMap &frameInfo)
{
    const Keys &k = keys();
    if (frameInfo.size() != kLinkMapKeys)
        return wholeMap(frameInfo);
    const QVariant name = frameInfo.value(k.structName), cmd = frameInfo.value(k.cmd),
                   length = frameInfo.value(k.length), crcOk = frameInfo.value(k.crcOk),
                   crcIn = frameInfo.value(k.crcIn), crcCalc = frameInfo.value(k.crcCalc),
                   rawHex = frameInfo.value(k.rawHex);
    if (name.typeId() != QMetaType::QString || cmd.typeId() != QMetaType::Int
        || length.typeId() != QMetaType::LongLong || crcOk.typeId() != QMetaType::Bool
        || crcIn.typeId() != QMetaType::Int || crcCalc.typeId() != QMetaType::Int
        || rawHex.typeId() != QMetaType::QString || !frameInfo.contains(k.fields)
        || !frameInfo.contains(k.crcInText) || !frameInfo.contains(k.crcCalcText))
        return wholeMap(frameInfo);
    const int command = cmd.toInt(), in = crcIn.toInt(), calc = crcCalc.toInt();
    HeldFrame frame;
    if (command < 0 || command > 0xFF || in < 0 || in > 0xFFFF || calc < 0 || calc > 0xFFFF
        || !readHexDump(rawHex.toString(), &frame.bytes) || frame.bytes.size() != length.toLongLong()
        || !isLinkStructName(name.toString(), command, frame.bytes.size()))
        return wholeMap(frameInfo);
    frame.structName = name.toString();
    frame.type = structTypeOf(frameInfo);
    frame.length = length.toLongLong();
    frame.cmd = command;
    frame.crcIn = quint16(in);
    frame.crcCalc = quint16(calc);
    frame.crcOk = crcOk.toBool();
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
    cmdText += QString::number(frame.cmd, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("%1  %2  cmd=%3  len=%4  crc=%5")
        .arg(time, frame.structName, cmdText, QString::number(frame.length),
             frame.crcOk ? QStringLiteral("OK") : QStringLiteral("BAD"));
}

HeldFrames::HeldFrames(int capacity)
    : m_ring(qMax(capacity, 1))
{
}

int HeldFrames::indexOf(qint64 id) const
{
    if (m_count == 0)
        return -1;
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

bool HeldFrames::append(HeldFrame frame, HeldFrame *dropped)
{
    const int capacity = int(m_ring.size());
    if (m_count < capacity) {
        m_ring[(m_head + m_count) % capacity] = std::move(frame);
        ++m_count;
        return false;
    }
    if (dropped)
        *dropped = std::move(m_ring[m_head]);
    m_ring[m_head] = std::move(frame);
    m_head = (m_head + 1) % capacity;
    return true;
}

void HeldFrames::clear()
{
    for (HeldFrame &frame : m_ring)
        frame = HeldFrame();
    m_head = 0;
    m_count = 0;
}

} // namespace uwb::inspect
