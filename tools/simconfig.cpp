/*
 * Builds the configuration map a simulated module starts with, changes it from received SET
 * packets, and turns angles into antenna phase differences. Nothing is kept here between calls:
 * the caller owns the map and passes it in. defaultModuleConfig() fills it, applySetPacket() then
 * overwrites the keys that the link schema ties to a command, and deltaPhaseForAngle() works on a
 * table taken from it, default or rewritten.
 */
#include "tools/simconfig.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QtMath>

#include <algorithm>

namespace sim {
namespace {

constexpr int kTargetSlots = uwb::kTargetEntryCount;
constexpr int kLutSlots = uwb::kLutEntryCount;
constexpr int kAoaEntries = uwb::kLutEntryCount;
// Steps of 5 degrees from -30 to +30 make 13 entries; the remaining slots of the elevation table
// are padding.
constexpr int kEleEntries = 13;

// Phase difference (0.01 degree) of a half-wavelength antenna pair for an angle in degrees.
double modelPhase(double angleDeg) { return 18000.0 * qSin(qDegreesToRadians(angleDeg)); }

QVariantList intList(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

QVariantList defaultAoaLut()
{
    QVariantList lut;
    for (int i = 0; i < kLutSlots; ++i) {
        const int angle = -60 + 6 * i;
        QVariantMap e;
        e.insert(uwb::key::entry::angle, angle);
        e.insert(uwb::key::entry::reserved, 0);
        // A fixed offset, as a real board's calibration would show.
        e.insert(uwb::key::entry::deltaPhase, qRound(modelPhase(angle)) - 150);
        lut.append(e);
    }
    return lut;
}

// Angles are in hundredths of a degree here, unlike the azimuth table. Padding slots hold angle 0
// and phase 0, while the real entry for 0 degrees has phase 90, so a reader must stop at
// nEleLutEntryCnt or it would mix the two.
QVariantList defaultEleLut()
{
    QVariantList lut;
    for (int i = 0; i < kLutSlots; ++i) {
        QVariantMap e;
        const bool used = i < kEleEntries;
        const int angleX100 = used ? -3000 + 500 * i : 0;
        e.insert(uwb::key::entry::angleX100, angleX100);
        e.insert(uwb::key::entry::reserved, 0);
        // The model takes degrees, hence the division: slot 12 is 3000, so 30 degrees, and gives
        // 9000 + 90 = 9090.
        e.insert(uwb::key::entry::deltaPhase, used ? qRound(modelPhase(angleX100 / 100.0)) + 90 : 0);
        lut.append(e);
    }
    return lut;
}

} // namespace

// The length comes from the schema's packet definition. A command without one gives 0, which
// isSetCommand() and applySetPacket() both read as "not a SET command".
int setPacketLength(quint8 command)
{
    const uwb::StructDef *def = uwb::setPacketDefForCommand(command);
    return def ? def->minLength : 0;
}

bool isSetCommand(quint8 command) { return setPacketLength(command) != 0; }

QVariantMap defaultModuleConfig(int deviceType, quint16 ownMac, const QVector<quint16> &targetMacs)
{
    QVariantMap c;
    c.insert(uwb::key::firmwareVersion, QStringLiteral("2.0.1"));
    // 2025/11/14 as the module stores it: year low, year high, month, day.
    c.insert(uwb::key::encodeOnly::buildTime, intList({0xE9, 0x07, 11, 14}));
    // The same date as the bytes above, where 0xE9, 0x07 is 0x07E9 = 2025; the two must be changed
    // together.
    c.insert(uwb::key::buildDateText, QStringLiteral("2025/11/14"));
    c.insert(uwb::key::flashConfigEnable, 1);
    c.insert(uwb::key::deviceType, deviceType);
    // Both roles get the same address. The simulator reads initMacAddr for its own address
    // whichever role it plays.
    c.insert(uwb::key::initMacAddr, int(ownMac));
    c.insert(uwb::key::respMacAddr, int(ownMac));
    c.insert(uwb::key::maxRespNumber, 4);

    QVariantList targets;
    // The list is filled to its full number of slots, and a zero MAC marks a free one.
    // applySetPacket() counts used slots by the same rule.
    for (int i = 0; i < kTargetSlots; ++i) {
        QVariantMap t;
        t.insert(uwb::key::entry::mac, i < targetMacs.size() ? int(targetMacs.at(i)) : 0);
        t.insert(uwb::key::entry::preambleIndex, i < targetMacs.size() ? 10 : 0);
        t.insert(uwb::key::entry::reserved, 0);
        targets.append(t);
    }
    c.insert(uwb::key::targets, targets);
    // Capped because peers beyond the last slot were not stored above.
    c.insert(uwb::key::encodeOnly::targetCount, int(std::min<qsizetype>(targetMacs.size(), kTargetSlots)));

    c.insert(uwb::key::rxAntDelay, uint(16450));
    c.insert(uwb::key::txAntDelay, uint(16436));
    c.insert(uwb::key::rangingTimeInterval, uint(20));
    // The module's own defaults, as the tool assumes them for a missing key.
    c.insert(uwb::key::retryBackoffMaxMs, uint(uwb::configKeyDef(uwb::key::retryBackoffMaxMs)->defaultValue));
    c.insert(uwb::key::dstwrRespTimeDelay, uint(uwb::configKeyDef(uwb::key::dstwrRespTimeDelay)->defaultValue));
    c.insert(uwb::key::rxAntIdA, 0);
    c.insert(uwb::key::rxAntIdB, 1);
    c.insert(uwb::key::rxAntIdC, 2);
    c.insert(uwb::key::rxAntIdD, 3);
    c.insert(uwb::key::rxAntId, 0);
    c.insert(uwb::key::switchAnt0Io, 12);
    c.insert(uwb::key::switchAnt0Polarity, 1);
    c.insert(uwb::key::uartProtocolVersion, 2);
    c.insert(uwb::key::txPower, -6);
    c.insert(uwb::key::dataRate, int(uwb::configKeyDef(uwb::key::dataRate)->defaultValue));
    c.insert(uwb::key::nChannel, 9);
    c.insert(uwb::key::nPreambleIndex, 10);
    c.insert(uwb::key::nPreambleLen, 6);
    c.insert(uwb::key::nSfdType, 3);
    c.insert(uwb::key::nStsMode, 1);
    c.insert(uwb::key::stsSegmentNbr, 1);
    c.insert(uwb::key::stsSegmentLen, 2);
    c.insert(uwb::key::nStsKeyHex, QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65"));
    c.insert(uwb::key::nStsIvHex, QStringLiteral("0000000000000000A1B2C3D41F2E3D4C"));
    c.insert(uwb::key::nRfGainOffset, intList({2, -1, 0, -3}));
    c.insert(uwb::key::n38p4TuneC0, 34);
    c.insert(uwb::key::n38p4TuneCoarse, 3);
    c.insert(uwb::key::antDelayVersion, 1);
    c.insert(uwb::key::rssiLutLna, -1200);
    c.insert(uwb::key::rssiLutReserved, 0);
    c.insert(uwb::key::rssiLutMixer, intList({-600, -300, 0, 300, 600}));
    c.insert(uwb::key::rssiLutS1, intList({-250, 0, 250}));
    c.insert(uwb::key::rssiLutS2, intList({-180, 0, 180}));
    c.insert(uwb::key::rssiLutS3, intList({-90, 0, 90}));
    c.insert(uwb::key::nAoaLutEntryCnt, kAoaEntries);
    c.insert(uwb::key::filterCoeffX1000, 800);
    c.insert(uwb::key::aoaLut, defaultAoaLut());
    c.insert(uwb::key::nEleLutEntryCnt, kEleEntries);
    c.insert(uwb::key::eleLut, defaultEleLut());
    c.insert(uwb::key::euiHex, QStringLiteral("70B3D5F1C2A40017"));
    return c;
}

// All checks come before the first insert, which is what keeps `config` untouched on a refusal.
// They run from cheap to complete: a command byte exists, the command is known, the size fits, the
// CRC matches.
quint8 applySetPacket(QVariantMap &config, const QByteArray &frame)
{
    if (frame.size() <= uwb::kCommandOffset)
        return kStatusBadLength;
    const quint8 command = static_cast<quint8>(frame.at(uwb::kCommandOffset));
    const int expected = setPacketLength(command);
    // Tested before the size, so an unknown command is reported as unsupported whatever its
    // length.
    if (expected == 0)
        return kStatusUnsupported;
    // The real size and the length field inside the frame must both match; a frame of the right
    // size that states another length is refused.
    if (frame.size() != expected || uwb::readU16(frame, uwb::kLengthOffset) != expected)
        return kStatusBadLength;
    if (!uwb::frameCrcOk(frame))
        return kStatusBadCrc;

    // Cannot be null here, since setPacketLength() found a definition for the same command.
    const uwb::StructDef &def = *uwb::setPacketDefForCommand(command);
    // The schema decides what a packet changes: each key that lists a write for this command is
    // decoded from its field, and the other keys keep their values.
    for (const uwb::ConfigKeyDef &k : uwb::configSchema()) {
        for (const uwb::ConfigWrite &w : k.writes) {
            if (w.command == command)
                config.insert(k.key, uwb::readConfigField(frame, def, k, w.field));
        }
    }
    // The count is derived from the list, so it has to follow each new list. Slots with MACs 1, 0
    // and 2 count as 2, because gaps are allowed.
    if (command == uwb::cmd::SetTargetList) {
        int used = 0;
        for (const QVariant &t : config.value(uwb::key::targets).toList())
            used += t.toMap().value(uwb::key::entry::mac).toInt() != 0 ? 1 : 0;
        config.insert(uwb::key::encodeOnly::targetCount, used);
    }
    return kStatusOk;
}

double deltaPhaseForAngle(const QVariantList &table, int count, const char *angleKey, double angleScale,
                          double angle)
{
    QVector<QPair<double, double>> points;
    // A negative count gives no points, and one larger than the table stops at its end.
    const int n = std::min<int>(std::max(count, 0), static_cast<int>(table.size()));
    for (int i = 0; i < n; ++i) {
        const QVariantMap e = table.at(i).toMap();
        points.append({e.value(QLatin1String(angleKey)).toDouble() * angleScale, e.value(uwb::key::entry::deltaPhase).toDouble()});
    }
    // Entries may be stored in any order. Pairs sort by angle and then by phase, so of several
    // entries with one angle the lowest phase comes first and is the one kept below.
    std::sort(points.begin(), points.end());
    // Equal angles must go, or the interpolation would divide by zero.
    points.erase(std::unique(points.begin(), points.end(),
                             [](const QPair<double, double> &a, const QPair<double, double> &b) {
                                 return a.first == b.first;
                             }),
                 points.end());
    if (points.size() < 2)
        return modelPhase(angle);
    // No extrapolation outside the table: with the default azimuth table, 70 degrees gives the
    // 60-degree value, 15438.
    if (angle <= points.first().first)
        return points.first().second;
    if (angle >= points.last().first)
        return points.last().second;
    for (int i = 1; i < points.size(); ++i) {
        if (angle <= points.at(i).first) {
            const auto &a = points.at(i - 1);
            const auto &b = points.at(i);
            // The fraction of the way from a to b. In the default azimuth table 27 degrees lies
            // halfway between 24 (7171) and 30 (8850), which gives 8010.5.
            const double t = (angle - a.first) / (b.first - a.first);
            return a.second + t * (b.second - a.second);
        }
    }
    // Ordinary angles have returned by now; a NaN fails every comparison above and ends here.
    return points.last().second;
}

} // namespace sim
