#include "position/positionmodel.h"

#include <algorithm>

namespace uwb {

PositionModel::Intake PositionModel::add(const RangingSample &s, qint64 t, bool playback)
{
    m_roleChanged = false;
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
    if (sampleRole != m_role) {
        clearPeers();
        m_role = sampleRole;
        m_roleChanged = true;
    }
    const bool tagsRole = sampleRole == PeerTableRole::Tags;
    const quint16 tagMac = tagsRole ? s.peerMac : s.myMac;

    PositionPeer &peer = m_peers[s.peerMac];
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
        m_pendingRows.append(s.peerMac);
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
    auto it = m_peers.find(mac);
    return it == m_peers.end() ? nullptr : &it.value();
}

void PositionModel::clearPeers()
{
    m_pendingRows.clear();
    m_peers.clear();
    m_tagLastSeen.clear();
    m_pitch = kAngleAbsent;
    m_pitchSource.clear();
}

void PositionModel::reset()
{
    clearPeers();
    m_role = PeerTableRole::None;
    m_roleChanged = false;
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
