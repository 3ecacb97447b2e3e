#pragma once

// Command line of kavrelo-module-sim.

#include "tools/simfaults.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QCommandLineParser;

namespace sim {

// The fastest line the module runs at, 921600 baud 8N1: 92160 bytes/s, i.e. 2304 ranging
// frames of 40 bytes per second.
constexpr double kLineBytesPerSecond = 92160.0;
constexpr double kMaxRateHz = kLineBytesPerSecond / 40.0;
// Load runs may ask for up to 16 times that (36864 frames/s), more than any real line carries,
// to see how much headroom the reader has.
constexpr int kHeadroomFactor = 16;
constexpr double kMaxTestRateHz = kHeadroomFactor * kMaxRateHz;

struct SimOptions
{
    int deviceType = 0;       // 0 RESP (anchor), 1 INIT (tag)
    quint16 ownMac = 0;
    QVector<quint16> peerMacs;
    double rateHz = 50;
    double durationS = 0;     // 0: until SIGTERM / SIGINT
    quint64 seed = 0;
    int extEvery = 0;         // 0: none
    int debugEvery = 0;
    int textEvery = 0;
    bool basicFirst = true;
    bool still = false;       // peers stand still and read exactly: flat curves
    QHash<quint8, quint8> refuse; // command -> status answered instead of applying
    QSet<quint8> silent;          // commands never answered
    FaultSettings faults;
    qint64 unplugAfterMs = -1;    // -1: never
    bool verbose = false;
    // Network mode: one anchor plus `extraAnchors` more and `networkTags` tags, each module on a
    // terminal of its own, every anchor ranging with every tag (0 tags: a single module).
    int networkTags = 0;
    int extraAnchors = 0;
    QHash<quint16, qint32> biasCm; // module address -> fixed error added to every distance it reports
};

// Modules a network may hold, anchors and tags together.
constexpr int kMaxNetworkModules = 16;
// Addresses of the network's modules: anchors from 0x1001, tags from 0x2001.
constexpr quint16 kFirstAnchorMac = 0x1001;
constexpr quint16 kFirstTagMac = 0x2001;

enum class ParseOutcome { Run, Help, Version, Error };

void addSimOptions(QCommandLineParser &parser);
// Parses `arguments` (program name first). On Error, `error` says what is wrong.
ParseOutcome parseSimOptions(QCommandLineParser &parser, const QStringList &arguments, SimOptions &out,
                             QString *error);

// Bytes per second the chosen stream needs (ranging, extended, debug frames and text lines),
// to compare with kLineBytesPerSecond.
double streamBytesPerSecond(const SimOptions &options);

// The warning printed at start when the chosen stream is more than a 921600-baud line carries
// (a rate above 2304 ranging frames/s, or extras that fill the line); empty when it fits.
QString lineLimitNote(const SimOptions &options);

// "0x1A2B", "6699" -> value; false when not a number or above `maxValue`.
bool parseUnsigned(const QString &text, quint32 maxValue, quint32 &value);

} // namespace sim
