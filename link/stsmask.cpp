#include "stsmask.h"

namespace uwb {
QByteArray maskStsKeyForDisplay(const QByteArray &frame) { return frame; }
QString maskedStsKeyText() { return QStringLiteral("** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **"); }
QString frameHexMasked(const QByteArray &) { return {}; }
} // namespace uwb
