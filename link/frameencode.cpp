#include "frameencode.h"

namespace uwb {
QByteArray encodeRangingFrame(const RangingSample &) { return {}; }
QByteArray encodeRangingExtFrame(const RangingExtValues &) { return {}; }
QByteArray encodeDebugFrame(const qint32 (&)[8]) { return {}; }
QByteArray encodeSetResponse(quint8, quint8) { return {}; }
} // namespace uwb
