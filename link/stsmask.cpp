#include "stsmask.h"

#include "commands.h"
#include "frame.h"
#include "hextext.h"

namespace uwb {
namespace {

bool carriesKey(const QByteArray &frame)
{
    return frame.size() > kStsKeyOffset && static_cast<quint8>(frame.at(kCommandOffset)) == cmd::GetBasicRsp;
}

} // namespace

QByteArray maskStsKeyForDisplay(const QByteArray &frame)
{
    if (!carriesKey(frame))
        return frame;
    QByteArray masked = frame;
    const int end = qMin<int>(kStsKeyOffset + kStsKeyLength, int(masked.size()));
    for (int i = kStsKeyOffset; i < end; ++i)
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
    const int size = int(frame.size());
    if (carriesKey(frame))
        hextext::appendBytes(out, frame.constData(), 0, size, ' ', kStsKeyOffset, kStsKeyOffset + kStsKeyLength);
    else
        hextext::appendBytes(out, frame.constData(), 0, size, ' ');
    return out;
}

} // namespace uwb
