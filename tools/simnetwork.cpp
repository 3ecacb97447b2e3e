#include "tools/simnetwork.h"

#include "link/commands.h"
#include "link/configkeys.h"

#include <algorithm>

namespace sim {
namespace {

QVector<quint16> pairMacs(int pairs)
{
    QVector<quint16> macs;
    for (int i = 0; i < pairs; ++i)
        macs.append(static_cast<quint16>(i));
    return macs;
}

QVector<quint16> peersOf(const NetworkModule &self, const QVector<NetworkModule> &all)
{
    QVector<quint16> peers;
    for (const NetworkModule &m : all)
        if (m.deviceType != self.deviceType)
            peers.append(m.mac);
    return peers;
}

// Each module gets its own streams of randomness, apart from the geometry's.
SimOptions moduleOptions(const SimOptions &network, const NetworkModule &self, const QVector<NetworkModule> &all,
                         int index)
{
    SimOptions o = network;
    o.deviceType = self.deviceType;
    o.ownMac = self.mac;
    o.peerMacs = peersOf(self, all);
    o.seed = network.seed + 0x9E3779B97F4A7C15ull * quint64(index + 1);
    o.networkTags = 0;
    return o;
}

} // namespace

QVector<NetworkModule> networkModules(const SimOptions &o)
{
    QVector<NetworkModule> modules;
    const int anchors = 1 + o.extraAnchors;
    for (int i = 0; i < anchors; ++i) {
        const quint16 mac = static_cast<quint16>(kFirstAnchorMac + i);
        modules.append({0, mac, o.biasCm.value(mac, 0)});
    }
    for (int i = 0; i < o.networkTags; ++i) {
        const quint16 mac = static_cast<quint16>(kFirstTagMac + i);
        modules.append({1, mac, o.biasCm.value(mac, 0)});
    }
    return modules;
}

QString networkModuleName(const NetworkModule &module)
{
    return QStringLiteral("%1 0x%2")
        .arg(module.deviceType == 0 ? QStringLiteral("RESP") : QStringLiteral("INIT"),
             QString::number(module.mac, 16).rightJustified(4, QLatin1Char('0')).toUpper());
}

QString networkLine(const QString &path, const NetworkModule &module)
{
    return path + QLatin1Char(' ') + networkModuleName(module);
}

NetworkSimCore::NetworkSimCore(const SimOptions &options)
    : m_options(options),
      m_anchors(1 + options.extraAnchors),
      m_tags(std::max(options.networkTags, 1)),
      m_modules(networkModules(options)),
      m_rng({static_cast<quint32>(options.seed), static_cast<quint32>(options.seed >> 32), 7u}),
      m_geometry(pairMacs(m_anchors * m_tags), m_rng),
      m_scheduler(pairRateHz() * m_anchors * m_tags),
      m_lastExchangeNs(m_anchors * m_tags, 0),
      m_tagCounters(m_tags, 0)
{
    for (int i = 0; i < m_modules.size(); ++i)
        m_cores.push_back(std::make_unique<ModuleSimCore>(moduleOptions(options, m_modules.at(i), m_modules, i)));
    if (options.still)
        m_quirks = MeasurementQuirks{0, 0, 0, 0};
}

double NetworkSimCore::pairRateHz() const
{
    // The busiest module ranges with every module of the other role once per round.
    return m_options.rateHz / std::max(m_anchors, m_tags);
}

void NetworkSimCore::produce(qint64 elapsedNs, const QVector<bool> &listening)
{
    if (!listening.contains(true)) {
        m_scheduler.rebase(elapsedNs, false);
        return;
    }
    const quint64 first = m_scheduler.taken();
    const int due = m_scheduler.takeDue(elapsedNs);
    for (int i = 0; i < due; ++i)
        exchange(first + quint64(i), listening);
}

void NetworkSimCore::exchange(quint64 index, const QVector<bool> &listening)
{
    // Round-robin: each tag in turn with each anchor, so every module's frames are evenly spaced.
    const int pair = static_cast<int>(index % quint64(m_anchors * m_tags));
    const int anchor = pair % m_anchors;
    const int tag = pair / m_anchors;
    const qint64 at = m_scheduler.scheduledNs(index);
    if (!m_options.still)
        m_geometry.advance(pair, static_cast<double>(at - m_lastExchangeNs.at(pair)) / 1e9);
    m_lastExchangeNs[pair] = at;
    const quint8 counter = m_tagCounters.at(tag);
    m_tagCounters[tag] = static_cast<quint8>(counter + 1);

    const int anchorIndex = anchor;
    const int tagIndex = m_anchors + tag;
    // Two readings of one geometry: each end with its own noise and faults.
    const Measurement atAnchor = m_geometry.measure(pair, m_quirks);
    const Measurement atTag = m_geometry.measure(pair, m_quirks);
    if (listening.value(anchorIndex))
        m_cores[size_t(anchorIndex)]->offerRanging(report(anchorIndex, tagIndex, atAnchor, counter));
    if (listening.value(tagIndex))
        m_cores[size_t(tagIndex)]->offerRanging(report(tagIndex, anchorIndex, atTag, counter));
}

uwb::RangingSample NetworkSimCore::report(int selfIndex, int peerIndex, const Measurement &m, quint8 frameCount)
{
    const NetworkModule &self = m_modules.at(selfIndex);
    uwb::RangingSample s;
    s.cmd = uwb::cmd::Ranging;
    s.deviceType = static_cast<quint8>(self.deviceType);
    s.myMac = self.mac;
    s.peerMac = m_modules.at(peerIndex).mac;
    s.preambleIndex = static_cast<quint8>(core(selfIndex).config().value(uwb::key::nPreambleIndex).toInt());
    // A failed reading (distance 0) stays failed; a bias shifts only real readings.
    s.distanceCm = m.distanceCm == 0 ? 0 : static_cast<qint32>(std::max<qint64>(1, qint64(m.distanceCm) + self.biasCm));
    s.errorCode = m.errorCode;
    // The track's own view is the anchor's (the responder's), its peer view the tag's.
    s.angleRespAzimuth = m.azimuthX100;
    s.angleRespElevation = m.elevationX100;
    s.angleInitAzimuth = m.peerAzimuthX100;
    s.angleInitElevation = m.peerElevationX100;
    s.rssiX100 = m.rssiX100;
    s.frameCount = frameCount;
    s.crcOk = true;
    return s;
}

double NetworkSimCore::trueDistanceCm(int anchor, int tag) const
{
    return m_geometry.track(pairIndex(anchor, tag)).distanceCm.value;
}

} // namespace sim
