#include "payloads.h"

namespace uwb {
bool readRangingSample(const QByteArray &, bool, RangingSample &) { return false; }
bool readRangingExt(const QByteArray &, RangingExtInfo &) { return false; }
bool readDebugValues(const QByteArray &, qint32 (&)[8]) { return false; }
bool readSetResponse(const QByteArray &, SetResponse &) { return false; }
QString euiHexFromFrame(const QByteArray &) { return {}; }
} // namespace uwb
