#include "frameinfo.h"

namespace uwb {
QVariantMap buildFrameInfo(const QByteArray &, quint8, quint16, quint16, bool) { return {}; }
} // namespace uwb
