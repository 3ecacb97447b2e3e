#include "tools/simoptions.h"

#include "tools/simconfig.h"

#include <QCommandLineParser>
#include <QRandomGenerator>

namespace sim {
namespace {

// The help text of --peers repeats this limit by hand, so change both together.
constexpr int kMaxPeers = 64;

// An option that was not given counts as success and leaves `out` as it was, so the default in the
// options stands. A given value is stored before its range is checked, so `out` means nothing
// after false. Both 0 and 1 are allowed.
bool parseShare(const QCommandLineParser &p, const QString &name, double &out, QString *error)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    out = p.value(name).toDouble(&ok);
    if (!ok || out < 0 || out > 1) {
        *error = QStringLiteral("--%1 must be a share between 0 and 1").arg(name);
        return false;
    }
    return true;
}

// Same contract as parseShare(), for whole numbers from 0 up. toInt() also fails on fractions and
// on numbers too large for an int, so 2.5 is refused.
bool parseEvery(const QCommandLineParser &p, const QString &name, int &out, QString *error)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    out = p.value(name).toInt(&ok);
    if (!ok || out < 0) {
        *error = QStringLiteral("--%1 must be a whole number of ranging frames (0 = never)").arg(name);
        return false;
    }
    return true;
}

// Codes must fit one byte: 6 and 0x06 both give 6, while 0x100 fails. `command` is written only on
// success.
bool parseCommand(const QString &text, quint8 &command)
{
    quint32 v = 0;
    if (!parseUnsigned(text, 0xFF, v))
        return false;
    command = static_cast<quint8>(v);
    return true;
}

bool parseNetwork(const QCommandLineParser &p, SimOptions &o, QString *error)
{
    o.networkTags = 0;
    o.extraAnchors = 0;
    o.biasCm.clear();
    if (!p.isSet(QStringLiteral("network"))) {
        for (const char *name : {"anchors", "bias-cm"}) {
            if (p.isSet(QLatin1String(name))) {
                *error = QStringLiteral("--%1 needs --network").arg(QLatin1String(name));
                return false;
            }
        }
        return true;
    }
    // The modules' roles, addresses and peers follow from the network; the extra frames are a
    // single module's.
    for (const char *name : {"role", "mac", "peers", "peer-macs", "ext-every", "debug-every", "text-every"}) {
        if (p.isSet(QLatin1String(name))) {
            *error = QStringLiteral("--%1 cannot be combined with --network").arg(QLatin1String(name));
            return false;
        }
    }
    bool ok = false;
    const int tags = p.value(QStringLiteral("network")).toInt(&ok);
    const int extra = ok ? p.value(QStringLiteral("anchors")).toInt(&ok) : 0;
    if (!ok || tags < 1 || extra < 0 || 1 + extra + tags > kMaxNetworkModules) {
        *error = QStringLiteral("--network needs 1 or more tags and --anchors 0 or more, %1 modules at most")
                     .arg(kMaxNetworkModules);
        return false;
    }
    o.networkTags = tags;
    o.extraAnchors = extra;
    for (const QString &item : p.values(QStringLiteral("bias-cm"))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        quint32 mac = 0;
        const int cm = parts.size() == 2 ? parts.at(1).trimmed().toInt(&ok) : 0;
        if (parts.size() != 2 || !parseUnsigned(parts.at(0), 0xFFFF, mac) || !ok || cm < -100000 || cm > 100000) {
            *error = QStringLiteral("--bias-cm needs MAC:CM, e.g. 0x2001:12 (got %1)").arg(item);
            return false;
        }
        const bool anchor = mac >= kFirstAnchorMac && mac < kFirstAnchorMac + 1u + quint32(extra);
        const bool tag = mac >= kFirstTagMac && mac < kFirstTagMac + quint32(tags);
        if (!anchor && !tag) {
            *error = QStringLiteral("--bias-cm: no module 0x%1 in this network")
                         .arg(QString::number(mac, 16).rightJustified(4, QLatin1Char('0')).toUpper());
            return false;
        }
        o.biasCm.insert(static_cast<quint16>(mac), cm);
    }
    return true;
}

} // namespace

// Averages the bytes that go with one ranging frame, spreading each extra frame over its interval.
// At 50 Hz with an extended frame every 10 and the others off, that is (40 + 14) * 50 = 2700
// bytes/s. Answers to requests and injected noise are not counted.
double streamBytesPerSecond(const SimOptions &o)
{
    // 0 stands for never and must not reach the division.
    auto share = [](int every) { return every > 0 ? 1.0 / every : 0.0; };
    const double perRanging = 40.0 + 140.0 * share(o.extEvery) + 44.0 * share(o.debugEvery)
                              + 56.0 * share(o.textEvery); // a text line is about 56 bytes
    return o.rateHz * perRanging;
}

QString lineLimitNote(const SimOptions &o)
{
    // Tested before the byte count, because a rate this high has its own message and only one note
    // is returned.
    if (o.rateHz > kMaxRateHz)
        return QStringLiteral("kavrelo-module-sim: note: --rate %1 is above %2 ranging frames/s, the most a real "
                              "921600-baud line carries; a load test only, no real module link goes this fast")
            .arg(o.rateHz)
            .arg(kMaxRateHz);
    // Extra frames can overload the line even at a permitted rate: 1152 ranging frames/s with a
    // debug frame after each make 84 * 1152 = 96768 bytes/s, more than the 92160 of 2304 plain
    // frames. An empty result means there is nothing to say.
    const double bytes = streamBytesPerSecond(o);
    if (bytes > kLineBytesPerSecond)
        return QStringLiteral("kavrelo-module-sim: note: about %1 bytes/s, more than a 921600-baud line carries (%2)")
            .arg(bytes, 0, 'f', 0)
            .arg(kLineBytesPerSecond, 0, 'f', 0);
    return QString();
}

// Takes decimal or 0x-prefixed hex, with blanks around it allowed. Base 10 is fixed for the rest,
// so a leading zero does not mean octal: 010 is ten. `value` stays untouched on failure.
bool parseUnsigned(const QString &text, quint32 maxValue, quint32 &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Parsed as 64 bits so that a number too big for 32 is still seen as too big: 0x100000001
    // fails instead of turning into 1.
    const qulonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16)
                                                                                  : t.toULongLong(&ok, 10);
    if (!ok || v > maxValue)
        return false;
    value = static_cast<quint32>(v);
    return true;
}

void addSimOptions(QCommandLineParser &p)
{
    p.setApplicationDescription(QStringLiteral(
        "Behaves like the UWB module on a pseudo-terminal. Prints the terminal's path as the first line\n"
        "and, at the end, a summary of what was sent to stderr. Streaming starts once a program opens\n"
        "the terminal. SET commands are answered with status 0 (applied), 1 (wrong length) or\n"
        "2 (CRC mismatch)."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {QStringLiteral("role"), QStringLiteral("Role of the simulated module: RESP (anchor) or INIT (tag)."),
         QStringLiteral("RESP|INIT"), QStringLiteral("RESP")},
        {QStringLiteral("mac"), QStringLiteral("Own short address (default 0x1001 as RESP, 0x2001 as INIT)."),
         QStringLiteral("MAC")},
        {QStringLiteral("peers"), QStringLiteral("Number of moving peers (1-64)."), QStringLiteral("N"),
         QStringLiteral("3")},
        {QStringLiteral("peer-macs"), QStringLiteral("Comma-separated peer addresses, instead of --peers."),
         QStringLiteral("LIST")},
        {QStringLiteral("rate"), QStringLiteral("Ranging frames per second, all peers together. A real 921600-baud line carries at most "
                                      "2304; up to 36864 (16 times that) is accepted for load tests only, faster than "
                                      "any real line can go."),
         QStringLiteral("HZ"), QStringLiteral("50")},
        {QStringLiteral("duration"), QStringLiteral("Stop after this many seconds (0 = until interrupted)."),
         QStringLiteral("S"), QStringLiteral("0")},
        {QStringLiteral("seed"), QStringLiteral("Random seed, for a reproducible run."), QStringLiteral("N")},
        {QStringLiteral("ext-every"), QStringLiteral("Send a 0x81 extended frame after every N-th ranging frame."),
         QStringLiteral("N")},
        {QStringLiteral("debug-every"), QStringLiteral("Send a 0xFF debug frame after every N-th ranging frame."),
         QStringLiteral("N")},
        {QStringLiteral("text-every"), QStringLiteral("Send a text line after every N-th ranging frame."),
         QStringLiteral("N")},
        {QStringLiteral("config-order"), QStringLiteral("Order of the GET_CONFIG answers."),
         QStringLiteral("basic-first|ext-first"), QStringLiteral("basic-first")},
        {QStringLiteral("refuse"), QStringLiteral("Answer SET command CMD with STATUS and do not apply it (repeatable)."),
         QStringLiteral("CMD:STATUS")},
        {QStringLiteral("silent"), QStringLiteral("Never answer command CMD (repeatable)."), QStringLiteral("CMD")},
        {QStringLiteral("bad-crc-share"), QStringLiteral("Share of frames sent with a wrong CRC."), QStringLiteral("F")},
        {QStringLiteral("bad-length-share"), QStringLiteral("Share of frames sent with an invalid length field."),
         QStringLiteral("F")},
        {QStringLiteral("garbage-share"), QStringLiteral("Share of gaps between frames filled with noise bytes."),
         QStringLiteral("F")},
        {QStringLiteral("split"), QStringLiteral("Cut frames across writes at random points.")},
        {QStringLiteral("drop-answers"), QStringLiteral("Share of answer frames never sent."), QStringLiteral("F")},
        {QStringLiteral("unplug-after"), QStringLiteral("Close the terminal and exit after MS milliseconds."),
         QStringLiteral("MS")},
        {QStringLiteral("still"), QStringLiteral("Peers stand still and every reading is exact (no noise, no faulty "
                                                 "readings): each peer's curves are flat lines.")},
        {QStringLiteral("verbose"), QStringLiteral("Print every request and its answer to stderr.")},
        {QStringLiteral("network"),
         QStringLiteral("Simulate a network instead of one module: one anchor and TAGS tags, each on a terminal of its "
                        "own (one line per terminal on stdout: path role mac). Every anchor ranges with every tag; "
                        "both ends of an exchange report the same true distance with their own noise and the same "
                        "frame counter. --rate is then the ranging frames per second of the busiest module."),
         QStringLiteral("TAGS")},
        {QStringLiteral("anchors"), QStringLiteral("With --network: N anchors more than the first one."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("bias-cm"),
         QStringLiteral("With --network: add CM centimetres to every distance the module MAC reports (repeatable)."),
         QStringLiteral("MAC:CM")},
    });
}

ParseOutcome parseSimOptions(QCommandLineParser &p, const QStringList &arguments, SimOptions &o, QString *error)
{
    QString scratch;
    if (!error)
        error = &scratch;
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return ParseOutcome::Error;
    }
    if (p.isSet(QStringLiteral("help")))
        return ParseOutcome::Help;
    if (p.isSet(QStringLiteral("version")))
        return ParseOutcome::Version;
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return ParseOutcome::Error;
    }

    const QString role = p.value(QStringLiteral("role")).toUpper();
    if (role == QLatin1String("RESP")) {
        o.deviceType = 0;
    } else if (role == QLatin1String("INIT")) {
        o.deviceType = 1;
    } else {
        *error = QStringLiteral("--role must be RESP or INIT");
        return ParseOutcome::Error;
    }
    // Anchors at 0x10xx, tags at 0x20xx.
    const quint16 anchorBase = 0x1001, tagBase = 0x2001;
    o.ownMac = o.deviceType == 0 ? anchorBase : tagBase;
    if (p.isSet(QStringLiteral("mac"))) {
        quint32 v = 0;
        if (!parseUnsigned(p.value(QStringLiteral("mac")), 0xFFFF, v)) {
            *error = QStringLiteral("--mac must be a 16-bit address such as 0x1001");
            return ParseOutcome::Error;
        }
        o.ownMac = static_cast<quint16>(v);
    }

    o.peerMacs.clear();
    if (p.isSet(QStringLiteral("peer-macs"))) {
        const QStringList items = p.value(QStringLiteral("peer-macs")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            quint32 v = 0;
            if (!parseUnsigned(item, 0xFFFF, v)) {
                *error = QStringLiteral("--peer-macs: not a 16-bit address: %1").arg(item.trimmed());
                return ParseOutcome::Error;
            }
            o.peerMacs.append(static_cast<quint16>(v));
        }
        if (o.peerMacs.isEmpty() || o.peerMacs.size() > kMaxPeers) {
            *error = QStringLiteral("--peer-macs needs 1 to %1 addresses").arg(kMaxPeers);
            return ParseOutcome::Error;
        }
    } else {
        bool ok = false;
        const int n = p.value(QStringLiteral("peers")).toInt(&ok);
        if (!ok || n < 1 || n > kMaxPeers) {
            *error = QStringLiteral("--peers must be between 1 and %1").arg(kMaxPeers);
            return ParseOutcome::Error;
        }
        const quint16 base = o.deviceType == 0 ? tagBase : anchorBase;
        for (int i = 0; i < n; ++i)
            o.peerMacs.append(static_cast<quint16>(base + i));
    }

    bool ok = false;
    o.rateHz = p.value(QStringLiteral("rate")).toDouble(&ok);
    if (!ok || o.rateHz < 0.1 || o.rateHz > kMaxTestRateHz) {
        *error = QStringLiteral("--rate must be between 0.1 and %1 frames per second (%2 times the line's limit of %3)")
                     .arg(kMaxTestRateHz)
                     .arg(kHeadroomFactor)
                     .arg(kMaxRateHz);
        return ParseOutcome::Error;
    }
    o.durationS = p.value(QStringLiteral("duration")).toDouble(&ok);
    if (!ok || o.durationS < 0) {
        *error = QStringLiteral("--duration must be a number of seconds (0 = until interrupted)");
        return ParseOutcome::Error;
    }
    if (p.isSet(QStringLiteral("seed"))) {
        o.seed = p.value(QStringLiteral("seed")).toULongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("--seed must be a whole number");
            return ParseOutcome::Error;
        }
    } else {
        o.seed = QRandomGenerator::system()->generate64();
    }
    if (!parseEvery(p, QStringLiteral("ext-every"), o.extEvery, error)
        || !parseEvery(p, QStringLiteral("debug-every"), o.debugEvery, error)
        || !parseEvery(p, QStringLiteral("text-every"), o.textEvery, error))
        return ParseOutcome::Error;

    const QString order = p.value(QStringLiteral("config-order"));
    if (order == QLatin1String("basic-first") || order == QLatin1String("ext-first")) {
        o.basicFirst = order == QLatin1String("basic-first");
    } else {
        *error = QStringLiteral("--config-order must be basic-first or ext-first");
        return ParseOutcome::Error;
    }

    o.refuse.clear();
    for (const QString &item : p.values(QStringLiteral("refuse"))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        quint8 command = 0;
        quint32 status = 0;
        if (parts.size() != 2 || !parseCommand(parts.at(0), command) || !parseUnsigned(parts.at(1), 0xFF, status)
            || status == 0) {
            *error = QStringLiteral("--refuse needs CMD:STATUS with a non-zero status, e.g. 0x06:3 (got %1)").arg(item);
            return ParseOutcome::Error;
        }
        if (!isSetCommand(command)) {
            *error = QStringLiteral("--refuse applies to SET commands (0x04 0x05 0x06 0x07 0x08 0x0A 0x0C 0x0D 0x0E), "
                                    "not %1; use --silent for the others").arg(parts.at(0));
            return ParseOutcome::Error;
        }
        o.refuse.insert(command, static_cast<quint8>(status));
    }
    o.silent.clear();
    for (const QString &item : p.values(QStringLiteral("silent"))) {
        quint8 command = 0;
        if (!parseCommand(item, command)) {
            *error = QStringLiteral("--silent needs a command code such as 0x02 (got %1)").arg(item);
            return ParseOutcome::Error;
        }
        o.silent.insert(command);
    }

    if (!parseShare(p, QStringLiteral("bad-crc-share"), o.faults.badCrcShare, error)
        || !parseShare(p, QStringLiteral("bad-length-share"), o.faults.badLengthShare, error)
        || !parseShare(p, QStringLiteral("garbage-share"), o.faults.garbageShare, error)
        || !parseShare(p, QStringLiteral("drop-answers"), o.faults.dropAnswersShare, error))
        return ParseOutcome::Error;
    o.faults.split = p.isSet(QStringLiteral("split"));

    if (p.isSet(QStringLiteral("unplug-after"))) {
        o.unplugAfterMs = p.value(QStringLiteral("unplug-after")).toLongLong(&ok);
        if (!ok || o.unplugAfterMs < 0) {
            *error = QStringLiteral("--unplug-after must be a number of milliseconds");
            return ParseOutcome::Error;
        }
    }
    o.still = p.isSet(QStringLiteral("still"));
    o.verbose = p.isSet(QStringLiteral("verbose"));
    if (!parseNetwork(p, o, error))
        return ParseOutcome::Error;
    return ParseOutcome::Run;
}

} // namespace sim
