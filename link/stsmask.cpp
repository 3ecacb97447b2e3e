/*
 * Finds the STS key from a frame's command byte and hides it, either in a copy of the frame or in
 * its hex text. Both take their range from stsKeyRange, so they cover the same bytes.
 */
#include "link/stsmask.h"

#include "link/frame.h"
#include "link/hextext.h"
#include "link/layouts.h"

namespace uwb {
namespace {

StsKeyRange keyRangeOf(const QByteArray &frame)
{
    // Too short to hold a command byte, so the default range of -1 reports no key.
    if (frame.size() <= kCommandOffset)
        return {};
    return stsKeyRange(static_cast<quint8>(frame.at(kCommandOffset)));
}

} // namespace

StsKeyRange stsKeyRange(quint8 command)
{
    const FieldDef *key = stsKeyFieldForCommand(command);
    if (!key)
        return {};
    return {key->offset, key->endOffset()};
}

QByteArray maskStsKeyForDisplay(const QByteArray &frame)
{
    const StsKeyRange key = keyRangeOf(frame);
    if (key.from < 0 || frame.size() <= key.from)
        return frame;
    QByteArray masked = frame;
    // A frame cut off inside the key is masked up to its last byte, never past it.
    const int end = qMin<int>(key.to, int(masked.size()));
    for (int i = key.from; i < end; ++i)
        masked[i] = '*';
    return masked;
}

QString maskedStsKeyText()
{
    return QStringLiteral("** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **");
}

QString frameHexMasked(const QByteArray &frame)
{
    QString out;
    const StsKeyRange key = keyRangeOf(frame);
    hextext::appendBytes(out, frame.constData(), 0, int(frame.size()), ' ', key.from, key.to);
    return out;
}

} // namespace uwb
