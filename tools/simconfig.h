#pragma once

// The simulated module's stored configuration: a configMap with plausible values, and the
// inverse of the nine SET packets, so a write is read back by the next GET_CONFIG.

#include "link/setpackets.h"

#include <QByteArray>
#include <QVariantMap>
#include <QVector>

namespace sim {

// Status bytes of the 0x83 answer. 0 accepts; the others name why a packet was refused.
constexpr quint8 kStatusOk = uwb::setstatus::Ok;
constexpr quint8 kStatusBadLength = uwb::setstatus::BadLength;
constexpr quint8 kStatusBadCrc = uwb::setstatus::BadCrc;
constexpr quint8 kStatusUnsupported = uwb::setstatus::Unsupported;

// Whole-frame size of each SET packet; 0 for a command that is not a SET command.
int setPacketLength(quint8 command);
bool isSetCommand(quint8 command);

// The configuration a freshly powered module reports: firmware 2.0.1, channel 9, a 21-entry
// azimuth table, a 13-entry elevation table, STS key and IV, EUI, and `targets` holding the
// given peers (at most 15). Carries the encoder-only keys `targetCount` and `buildTime`.
QVariantMap defaultModuleConfig(int deviceType, quint16 ownMac, const QVector<quint16> &targetMacs);

// Checks a received SET packet (whole frame) and, when it is sound, writes its fields back into
// `config`. Returns the status to answer with: kStatusBadLength when the frame is not exactly the
// packet's size, kStatusBadCrc on a CRC mismatch, kStatusUnsupported for a non-SET command.
// `config` is changed only when kStatusOk is returned.
quint8 applySetPacket(QVariantMap &config, const QByteArray &frame);

// Phase difference for an angle, interpolated in the first `count` entries of a table of maps
// ({angleKey, deltaPhase}), angles scaled by `angleScale` to the caller's unit. Falls back to a
// half-wavelength model when fewer than two entries are valid.
double deltaPhaseForAngle(const QVariantList &table, int count, const char *angleKey, double angleScale,
                          double angle);

} // namespace sim
