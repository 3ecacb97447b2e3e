#include "configmap.h"

namespace uwb {
QVariantMap buildConfigMap(const QByteArray &, const QByteArray &) { return {}; }
bool mergeElevationLut(const QByteArray &, QVariantMap &) { return false; }
QString buildDateText(quint8, quint8, quint8, quint8) { return {}; }
QString firmwareVersionText(quint8 a, quint8 b, quint8 c) { return QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c); }
bool validateConfigResponse(const QByteArray &, quint8, int) { return false; }
QByteArray encodeBasicResponse(const QVariantMap &) { return {}; }
QByteArray encodeExtResponse(const QVariantMap &) { return {}; }
QByteArray encodeEleLutResponse(const QVariantMap &) { return {}; }
QByteArray encodeEuiResponse(const QVariantMap &) { return {}; }
} // namespace uwb
