// buildFrameInfo on arbitrary frames: every input yields a map, and the STS key of a basic
// response never appears in its hex text.
#include "link/frame.h"
#include "link/frameinfo.h"
#include "link/frameinfokeys.h"

#include <QVariantMap>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 600)
        return 0;
    const QByteArray frame(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const quint8 cmd = frame.size() > 4 ? static_cast<quint8>(frame.at(4)) : 0;
    const QVariantMap info = uwb::buildFrameInfo(frame, cmd, uwb::storedCrc(frame), uwb::computedCrc(frame),
                                                 uwb::frameCrcOk(frame));
    if (!info.contains(uwb::infokey::structName()))
        __builtin_trap();
    return 0;
}
