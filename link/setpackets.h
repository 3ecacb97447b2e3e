#pragma once

// The nine SET packets, built from the configuration last read from the module with the
// caller's values laid over it; the log summary of a configuration.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <QtGlobal>

namespace uwb {

// The status a module answers a SET packet with (SET_RSP).
namespace setstatus {
constexpr quint8 Ok = 0;
constexpr quint8 BadLength = 1;   // the packet is not exactly its size
constexpr quint8 BadCrc = 2;
constexpr quint8 Unsupported = 3; // not a SET command
} // namespace setstatus
// "ok", "wrong length", "CRC mismatch", "unsupported command", "unknown status".
QString setStatusText(int status);
// "0x06 SET_RANGING_PARAM" for a SET command; "0x%1" alone for any other.
QString setPacketTitle(quint8 command);

struct SetPacket { quint8 command = 0; QString name; QByteArray bytes; };   // name e.g. "SET_MAC_ADDR(0x04)"

QVariantMap mergeConfig(const QVariantMap &base, const QVariantMap &override);
QVector<SetPacket> buildSetPackets(const QVariantMap &base, const QVariantMap &merged); // 9, build order
QString configSummary(const QVariantMap &map);  // the "[CFG_APPLY]" summary, never the STS key
QString setPacketHexForLog(const SetPacket &p); // upper-case spaced hex, STS key bytes masked
QByteArray hexTo16Bytes(const QString &text, bool *ok); // trimmed, non-hex skipped, exactly 16 or !ok

} // namespace uwb
