#include "position/positionmodel.h"

#include <algorithm>

namespace uwb {

bool PositionModel::wouldClearPeers(const RangingSample &s, quint16 source) const
{
    if (!s.crcOk || !isCurveSample(s))
        return false;
    const PeerTableRole sampleRole = roleOf(s);
    for (const auto &[known, role] : m_sourceRoles) {
        if (known == source)
            return role != sampleRole;
    }
    // A source's first sample: alone it sets the role as the first sample always did.
    return m_sourceRoles.empty() && sampleRole != m_role;
}

void PositionModel::takeSourceRole(const RangingSample &s, quint16 source)
{
    const PeerTableRole sampleRole = roleOf(s);
    if (wouldClearPeers(s, source)) {
        // A module that changed its role starts the page over; the others' peers come back
        // with their next samples.
        clearPeers();
        m_sourceRoles.clear();
        m_peersCleared = true;
    }
    bool knownSource = false;
    for (const auto &entry : m_sourceRoles)
        knownSource = knownSource || entry.first == source;
    if (!knownSource)
        m_sourceRoles.emplace_back(source, sampleRole);
    const PeerTableRole pageRole = roleOfSources();
    if (pageRole != m_role) {
        m_role = pageRole;
        m_roleChanged = true;
    }
}

PeerTableRole PositionModel::roleOfSources() const
{
    PeerTableRole common = PeerTableRole::None;
    for (const auto &entry : m_sourceRoles) {
        if (common == PeerTableRole::None)
            common = entry.second;
        else if (entry.second != common)
            return PeerTableRole::Mixed;
    }
    return common;
}

quint16 PositionModel::keyAmongSources(quint16 source, quint16 mac)
{
    const quint32 sourceMac = (quint32(source) << 16) | mac;
    auto it = m_keys.constFind(sourceMac);
    if (it != m_keys.constEnd())
        return it.value();
    // The MAC when it is free (or already this peer's), else the first free key.
    const auto taken = [&](quint16 key) {
        auto peer = m_peers.constFind(key);
        return peer != m_peers.constEnd() && (peer->source != source || peer->mac != mac);
    };
    quint16 key = mac;
    for (quint32 probe = 0; taken(key) && probe <= 0xffff; ++probe)
        key = quint16(probe);
    m_keys.insert(sourceMac, key);
    return key;
}

PositionModel::Intake PositionModel::add(const RangingSample &s, qint64 t, bool playback, quint16 source)
{
    m_roleChanged = false;
    m_peersCleared = false;
    if (!s.crcOk) {
        ++m_crcErrors;
        m_snapshot.errorStats = true;
        return Intake::CrcError;
    }
    if (!isCurveSample(s))
        return Intake::Dropped;

    if (advanceRateWindow(m_pageRateWindow, t, m_pageRateHz))
        m_snapshot.rate = true;
    ++m_totalFrames;
    m_lastFrameMs = t;

    const PeerTableRole sampleRole = roleOf(s);
    // The usual case, one source whose role stays, costs two comparisons.
    if (!isOnlySource(source, sampleRole))
        takeSourceRole(s, source);
    const bool tagsRole = sampleRole == PeerTableRole::Tags;
    const quint16 tagMac = tagsRole ? s.peerMac : s.myMac;

    const quint16 key = keyOf(source, s.peerMac);
    m_lastKey = key;
    PositionPeer &peer = m_peers[key];
    peer.mac = s.peerMac;
    peer.moduleMac = s.myMac;
    peer.source = source;
    advanceRateWindow(peer.window, t, peer.rateHz);
    peer.lastMs = t;

    const qint32 incoming[4] = {s.angleRespAzimuth, s.angleRespElevation, s.angleInitAzimuth, s.angleInitElevation};
    for (int i = 0; i < 4; ++i) {
        peer.held[i] = holdAngle(incoming[i], peer.held[i]);
        peer.rowShown[i] = flipAngle(peer.held[i], m_angleSignFlip);
    }
    const qint32 shownAzimuth = peer.rowShown[0] != kAngleAbsent ? peer.rowShown[0] : peer.rowShown[2];
    takePitch(peer);

    bool seen = false;
    int online = 0;
    for (auto &[mac, lastSeen] : m_tagLastSeen) {
        if (mac == tagMac) {
            lastSeen = t;
            seen = true;
        }
        if (t - lastSeen <= kTagOnlineMs)
            ++online;
    }
    if (!seen) {
        m_tagLastSeen.emplace_back(tagMac, t);
        ++online;
    }

    if (!peer.rowPending) {
        peer.rowPending = true;
        m_pendingRows.append(key);
    }
    peer.rowDistanceCm = s.distanceCm;
    peer.rowRssiX100 = s.rssiX100;

    PositionSnapshot &p = m_snapshot;
    p.sample = true;
    p.status = true;
    p.t = t;
    p.tagsRole = tagsRole;
    p.playback = playback;
    p.tagMac = tagMac;
    p.myMac = s.myMac;
    p.peerMac = s.peerMac;
    p.distanceCm = s.distanceCm;
    p.errorCode = s.errorCode;
    p.rssiX100 = s.rssiX100;
    p.frameCount = s.frameCount;
    p.totalFrames = m_totalFrames;
    p.online = online;
    p.shownAzimuth = shownAzimuth;
    return Intake::Accepted;
}

void PositionModel::takePitch(const PositionPeer &peer)
{
    // The responder's elevation when there is one, else the initiator's.
    if (peer.held[1] != kAngleAbsent) {
        // Uses the held angle, so m_angleSignFlip has no effect on pitch.
        m_pitch = peer.held[1];
        m_pitchSource = QStringLiteral("Resp");
    } else if (peer.held[3] != kAngleAbsent) {
        m_pitch = peer.held[3];
        m_pitchSource = QStringLiteral("Init");
    } else {
        m_pitch = kAngleAbsent;
        m_pitchSource.clear();
    }
}

int PositionModel::expireTags(qint64 now)
{
    m_tagLastSeen.erase(std::remove_if(m_tagLastSeen.begin(), m_tagLastSeen.end(),
                                       [now](const auto &tag) { return now - tag.second > kTagOnlineMs; }),
                        m_tagLastSeen.end());
    return int(m_tagLastSeen.size());
}

QList<quint16> PositionModel::decayPeerRates(qint64 now)
{
    QList<quint16> changed;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        PositionPeer &peer = it.value();
        // The test for a non-zero rate reports a silent peer once, not at every call.
        if (peer.lastMs > 0 && now - peer.lastMs > kRateSilenceMs && peer.rateHz != 0.0) {
            peer.rateHz = 0.0;
            changed.append(it.key());
        }
    }
    return changed;
}

QList<quint16> PositionModel::takePendingRows()
{
    QList<quint16> rows;
    rows.swap(m_pendingRows);
    return rows;
}

PositionPeer *PositionModel::peer(quint16 mac)
{
    // The pointer leads into m_peers, so it must not be kept across clearPeers or a role change in
    // add.
    auto it = m_peers.find(mac);
    return it == m_peers.end() ? nullptr : &it.value();
}

void PositionModel::clearPeers()
{
    m_pendingRows.clear();
    m_peers.clear();
    m_keys.clear();
    m_tagLastSeen.clear();
    m_pitch = kAngleAbsent;
    m_pitchSource.clear();
}

void PositionModel::reset()
{
    clearPeers();
    m_role = PeerTableRole::None;
    m_roleChanged = false;
    m_peersCleared = false;
    m_sourceRoles.clear();
    m_lastFrameMs = 0;
    m_totalFrames = 0;
    m_crcErrors = 0;
    m_pageRateWindow = RateWindow();
    m_pageRateHz = 0.0;
    m_snapshot = PositionSnapshot();
}

void PositionModel::resetCrcErrors()
{
    m_crcErrors = 0;
    m_snapshot.errorStats = false;
}

} // namespace uwb
