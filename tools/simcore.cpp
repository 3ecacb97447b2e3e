#include "tools/simcore.h"

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/payloads.h"
#include "tools/simconfig.h"

#include <QtMath>

#include <algorithm>

namespace sim {
namespace {

ResponderSettings responderSettings(const SimOptions &o)
{
    ResponderSettings s;
    s.basicFirst = o.basicFirst;
    s.refuse = o.refuse;
    s.silent = o.silent;
    return s;
}

// Only the configured target list is cut to 15; the motion model gets all peers, so later ones
// still produce frames.
QVector<quint16> targetMacs(const QVector<quint16> &peers) { return peers.mid(0, 15); }

// The index counts from 0, so every = 10 picks 9, 19, 29. Zero or a negative value turns the
// feature off, and the test also keeps the modulo from dividing by zero.
bool everyNth(int every, quint64 index) { return every > 0 && (index + 1) % static_cast<quint64>(every) == 0; }

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. Halves round away from zero: 2.5 becomes 3.
qint32 clampToI32(double v)
{
    return static_cast<qint32>(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
}

} // namespace

// Members are built in the order the class declares them, not in the order of this list. Both
// generators are declared ahead of m_motion and m_faults, which receive them, and that order must
// stay. Each half of the 64-bit seed goes into the generators as its own word.
ModuleSimCore::ModuleSimCore(const SimOptions &options)
    : m_options(options),
      m_motionRng({static_cast<quint32>(options.seed), static_cast<quint32>(options.seed >> 32)}),
      // A second stream, so answers and faults never shift the motion of a seeded run.
      m_faultRng({static_cast<quint32>(options.seed) ^ 0x9E3779B9u, static_cast<quint32>(options.seed >> 32), 1u}),
      m_config(defaultModuleConfig(options.deviceType, options.ownMac, targetMacs(options.peerMacs))),
      m_motion(options.peerMacs, m_motionRng),
      m_scheduler(options.rateHz),
      m_faults(options.faults, m_faultRng),
      m_responder(responderSettings(options)),
      m_lastSampleNs(options.peerMacs.size(), 0)
{
    // Together with the skipped advance() in makeRangingFrame() this holds the measurements
    // steady. The noise added in the ext and debug frames remains.
    if (options.still)
        m_quirks = MeasurementQuirks{0, 0, 0, 0};
}

// The frame is taken by value, so damage() can alter it without touching the caller's bytes.
// Garbage goes in ahead of it as an entry of its own kind and is therefore counted apart from
// frames.
void ModuleSimCore::queueFrame(QByteArray frame, OutKind kind)
{
    m_output.append(m_faults.garbage(), OutKind::Garbage);
    m_faults.damage(frame);
    m_output.append(frame, kind);
}

void ModuleSimCore::receive(const QByteArray &bytes)
{
    QVector<QByteArray> answers;
    m_responder.feed(bytes, m_config, answers, m_options.verbose ? &m_log : nullptr);
    for (const QByteArray &answer : answers) {
        // The request has been handled by now, so dropping the answer does not undo what feed()
        // did to m_config. A dropped answer skips queueFrame() and brings no garbage with it.
        if (m_faults.dropAnswer()) {
            if (m_options.verbose)
                m_log.append(QStringLiteral("answer cmd=0x%1 dropped")
                                 .arg(QString::number(quint8(answer.at(uwb::kCommandOffset)), 16).toUpper()));
            continue;
        }
        queueFrame(answer, OutKind::Answer);
    }
}

void ModuleSimCore::produce(qint64 elapsedNs)
{
    // Checked once per call, so one batch may still push the queue past the limit. Passing true
    // makes the scheduler count the frames given up as skipped.
    if (m_output.size() > kMaxBacklog) {
        m_scheduler.rebase(elapsedNs, true);
        return;
    }
    // Read before takeDue() so that it is the index of the first frame in this batch: 40 taken and
    // 3 due gives 40, 41 and 42.
    const quint64 first = m_scheduler.taken();
    const int due = m_scheduler.takeDue(elapsedNs);
    for (int i = 0; i < due; ++i) {
        const quint64 index = first + static_cast<quint64>(i);
        makeRangingFrame(index);
        // Placed outside makeRangingFrame(), so text lines appear even without peers, when that
        // method returns early.
        if (everyNth(m_options.textEvery, index))
            makeTextLine(index, elapsedNs);
    }
}

void ModuleSimCore::idle(qint64 elapsedNs) { m_scheduler.rebase(elapsedNs, false); }

bool ModuleSimCore::offerRanging(const uwb::RangingSample &sample)
{
    if (m_output.size() > kMaxBacklog) {
        ++m_skippedOffers;
        return false;
    }
    queueFrame(uwb::encodeRangingFrame(sample), OutKind::Ranging);
    return true;
}

void ModuleSimCore::makeRangingFrame(quint64 index)
{
    const int peers = m_motion.peerCount();
    // Without this return the modulo below would divide by zero.
    if (peers == 0)
        return;
    // Peers take turns: with three of them, index 7 belongs to peer 1.
    const int peer = static_cast<int>(index % static_cast<quint64>(peers));
    // The scheduled time is used, not the time of the call, so late or bunched calls do not change
    // the steps of the motion. Each peer advances by the time since its own last sample: with 4
    // peers and 20 ms between frames, that is 0.08 s.
    const qint64 at = m_scheduler.scheduledNs(index);
    if (!m_options.still)
        m_motion.advance(peer, static_cast<double>(at - m_lastSampleNs.at(peer)) / 1e9);
    m_lastSampleNs[peer] = at;
    const Measurement m = m_motion.measure(peer, m_quirks);

    uwb::RangingSample s;
    s.cmd = uwb::cmd::Ranging;
    s.deviceType = static_cast<quint8>(m_config.value(uwb::key::deviceType).toInt());
    s.myMac = static_cast<quint16>(m_config.value(uwb::key::initMacAddr).toInt());
    s.peerMac = m_motion.track(peer).mac;
    s.preambleIndex = static_cast<quint8>(m_config.value(uwb::key::nPreambleIndex).toInt());
    s.distanceCm = m.distanceCm;
    s.errorCode = m.errorCode;
    // This module measures at its own end: as responder its view is the responder's angles.
    const bool responder = s.deviceType == 0;
    // The fields are named by role, the measurement by side. With 1200 measured here and -800 at
    // the peer, a responder sends 1200 as the responder angle and -800 as the initiator angle; an
    // initiator sends them the other way round.
    s.angleRespAzimuth = responder ? m.azimuthX100 : m.peerAzimuthX100;
    s.angleRespElevation = responder ? m.elevationX100 : m.peerElevationX100;
    s.angleInitAzimuth = responder ? m.peerAzimuthX100 : m.azimuthX100;
    s.angleInitElevation = responder ? m.peerElevationX100 : m.elevationX100;
    s.rssiX100 = m.rssiX100;
    // Wraps after 255, so index 300 is sent as 44.
    s.frameCount = static_cast<quint8>(index & 0xFF);
    s.crcOk = true;
    queueFrame(uwb::encodeRangingFrame(s), OutKind::Ranging);

    // Extra frames follow their ranging frame and repeat its frame count, which lets a reader
    // match them.
    if (everyNth(m_options.extEvery, index))
        makeExtFrame(peer, s.frameCount, s.rssiX100);
    if (everyNth(m_options.debugEvery, index))
        makeDebugFrame(index, s.frameCount, s.distanceCm, s.rssiX100);
}

void ModuleSimCore::makeExtFrame(int peer, quint8 frameCount, qint16 rssiX100)
{
    const PeerTrack &t = m_motion.track(peer);
    // The tables are read from the configuration for each frame, so a newly written table shapes
    // the next phases.
    const QVariantList aoaLut = m_config.value(uwb::key::aoaLut).toList();
    const QVariantList eleLut = m_config.value(uwb::key::eleLut).toList();
    const int aoaCount = m_config.value(uwb::key::nAoaLutEntryCnt).toInt();
    const int eleCount = m_config.value(uwb::key::nEleLutEntryCnt).toInt();

    uwb::RangingExtValues v {};
    v.frameCount = frameCount;
    // The noise could push the sum out of the 16-bit range, so it is limited before the cast.
    v.rawRssiX100 = static_cast<qint16>(std::clamp(rssiX100 + std::lround(80 * m_motion.gaussian()), -32768L, 32767L));
    for (int i = 0; i < 2; ++i) { // frames 1 and 3 of the exchange, measured apart
        const double az = t.azimuthDeg.value + 0.6 * m_motion.gaussian();
        const double el = t.elevationDeg.value + 0.6 * m_motion.gaussian();
        // Fixed point in radians with 14 fraction bits, and 15 for the elevation below: 30 degrees
        // is 0.5236 rad, which gives 8579 here and would give 17157 there.
        v.rawAzimuthQ14[i] = clampToI32(qDegreesToRadians(az) * 16384.0);
        v.rawElevationQ15[i] = clampToI32(qDegreesToRadians(el) * 32768.0);
        // The azimuth table is in whole degrees, so the scale is 1.0; the elevation table needs
        // 0.01, which turns 1500 into 15 degrees.
        v.rawDeltaPhase[i] = clampToI32(deltaPhaseForAngle(aoaLut, aoaCount, uwb::key::entry::angle.data(), 1.0, az)
                                        + 40.0 * m_motion.gaussian());
        // Cleared when the draw is below 0.1. The phase that follows is filled in either way.
        v.custValid[i] = m_motion.uniform(0, 1) >= 0.1;
        v.custDeltaPhase[i] = clampToI32(deltaPhaseForAngle(eleLut, eleCount, uwb::key::entry::angleX100.data(), 0.01, el)
                                         + 40.0 * m_motion.gaussian());
    }
    queueFrame(uwb::encodeRangingExtFrame(v), OutKind::Ext);
}

void ModuleSimCore::makeDebugFrame(quint64 index, quint8 frameCount, qint32 distanceCm, qint16 rssiX100)
{
    // The order of the values is the layout of the frame. The queue size is read before this frame
    // is added but after the ranging and ext frames of the same index. The 64-bit counters keep
    // their low 31 bits so that they do not turn negative.
    const qint32 values[8] = {
        frameCount,
        distanceCm,
        rssiX100,
        static_cast<qint32>(m_output.size()),
        3650 + static_cast<qint32>(std::lround(20 * m_motion.gaussian())), // board temperature x100
        static_cast<qint32>(m_scheduler.skipped() & 0x7FFFFFFF),
        static_cast<qint32>(m_responder.requests() & 0x7FFFFFFF),
        static_cast<qint32>(index & 0x7FFFFFFF),
    };
    queueFrame(uwb::encodeDebugFrame(values), OutKind::Debug);
}

void ModuleSimCore::makeTextLine(quint64 index, qint64 elapsedNs)
{
    const bool responder = m_config.value(uwb::key::deviceType).toInt() == 0;
    // The address is padded to four digits, so 0x2A prints as 002A. The uptime is the time passed
    // to produce(), so lines made in one batch show the same value.
    const QString line = QStringLiteral("UWB %1 mac=0x%2 peers=%3 frames=%4 uptime=%5ms\r\n")
                             .arg(responder ? QStringLiteral("RESP") : QStringLiteral("INIT"))
                             .arg(QString::number(m_config.value(uwb::key::initMacAddr).toInt(), 16)
                                      .rightJustified(4, QLatin1Char('0'))
                                      .toUpper())
                             .arg(m_motion.peerCount())
                             .arg(index + 1)
                             .arg(elapsedNs / 1000000);
    m_output.append(m_faults.garbage(), OutKind::Garbage);
    m_output.append(line.toLatin1(), OutKind::Text);
}

// The swap empties the member, so each line is handed out once.
QStringList ModuleSimCore::takeLog()
{
    QStringList lines;
    lines.swap(m_log);
    return lines;
}

QString ModuleSimCore::summaryLine() const
{
    return QStringLiteral("sent ranging=%1 ext=%2 debug=%3 text=%4 bytes=%5 answers=%6 garbage=%7 badCrc=%8 "
                          "badLength=%9 droppedAnswers=%10 unsent=%11 skipped=%12 seed=%13")
        .arg(m_output.sent(OutKind::Ranging))
        .arg(m_output.sent(OutKind::Ext))
        .arg(m_output.sent(OutKind::Debug))
        .arg(m_output.sent(OutKind::Text))
        .arg(m_output.bytesWritten())
        .arg(m_output.sent(OutKind::Answer))
        .arg(m_output.sent(OutKind::Garbage))
        .arg(m_faults.badCrcFrames())
        .arg(m_faults.badLengthFrames())
        .arg(m_faults.droppedAnswers())
        .arg(m_output.size())
        .arg(m_scheduler.skipped() + m_skippedOffers)
        .arg(m_options.seed);
}

} // namespace sim
