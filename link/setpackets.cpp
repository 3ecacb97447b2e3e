#include "setpackets.h"

namespace uwb {
QVariantMap mergeConfig(const QVariantMap &base, const QVariantMap &) { return base; }
QVector<SetPacket> buildSetPackets(const QVariantMap &, const QVariantMap &) { return {}; }
int setPacketIndexForCommand(quint8) { return -1; }
QString configSummary(const QVariantMap &) { return {}; }
QString setPacketHexForLog(const SetPacket &) { return {}; }
QByteArray hexTo16Bytes(const QString &, bool *ok) { if (ok) *ok = false; return {}; }
} // namespace uwb
