#pragma once

// The position page's state without its widgets: what the accepted samples leave per peer (rate
// window, held angles, the row's newest texts), the page rate and counts, the angle sign flip,
// the pitch and its source, the tags seen lately and the snapshot the next display update draws.
// The page controller feeds it samples and clock ticks and draws what it reports.
//
// Samples of several modules: each comes with its source (the module it came from, 0 when the
// page shows one module). Two modules may see the same peer MAC; each (source, MAC) is a peer of
// its own, under a 16-bit key: the MAC itself, unless another source's peer holds that key, then
// the first free value. With one source every key is the peer's MAC.

#include "link/rangingsample.h"
#include "position/positioncore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace uwb {

// Mixed: the modules shown have different roles (an anchor's tags beside a tag's anchors).
enum class PeerTableRole { None = 0, Anchors = 1, Tags = 2, Mixed = 3 };

// A tag counts as online this long after its last sample.
constexpr qint64 kTagOnlineMs = 2000;
// A rate with no sample for longer than this reads 0.
constexpr qint64 kRateSilenceMs = 999;

struct PositionPeer {
    quint16 mac = 0;       // the peer's own MAC
    quint16 moduleMac = 0; // the MAC of the module that sees it
    quint16 source = 0;
    int row = -1; // the peer table's row, given by the display when it first writes one
    RateWindow window;
    double rateHz = 0.0;
    qint64 lastMs = 0;
    // Held angles (Resp azimuth, Resp elevation, Init azimuth, Init elevation), before the flip.
    qint32 held[4] = {kAngleAbsent, kAngleAbsent, kAngleAbsent, kAngleAbsent};
    // The row's values of the newest sample, waiting for the next display update.
    bool rowPending = false;
    qint32 rowDistanceCm = 0;
    qint32 rowShown[4] = {}; // flipped as shown
    qint16 rowRssiX100 = 0;
};

// What the samples since the last display update leave to be shown.
struct PositionSnapshot {
    bool errorStats = false;
    bool rate = false;
    bool sample = false;
    bool status = false;
    qint64 t = 0;
    bool tagsRole = false;
    bool playback = false;
    quint16 tagMac = 0;
    quint16 myMac = 0;
    quint16 peerMac = 0;
    qint32 distanceCm = 0;
    quint16 errorCode = 0;
    qint16 rssiX100 = 0;
    quint8 frameCount = 0;
    qint64 totalFrames = 0;
    int online = 0;
    qint32 shownAzimuth = 0;
};

class PositionModel
{
public:
    enum class Intake {
        CrcError, // counted, nothing else
        Dropped,  // an error code or no distance
        Accepted,
    };

    // The role a sample gives the table: a responder's peers are tags, an initiator's anchors.
    static PeerTableRole roleOf(const RangingSample &s)
    {
        return s.deviceType == 0 ? PeerTableRole::Tags : PeerTableRole::Anchors;
    }

    // Takes a sample of `source` at `t`. An accepted sample of the other role than its source's
    // clears the peers first (the caller clears what it draws of them when peersCleared() says
    // so); a source's first sample beside others of another role makes the role Mixed.
    Intake add(const RangingSample &s, qint64 t, bool playback, quint16 source = 0);
    // Whether the last add() switched the role.
    bool roleChanged() const { return m_roleChanged; }
    // Whether the last add() forgot the peers.
    bool peersCleared() const { return m_peersCleared; }
    // Whether add() would forget the peers for this sample.
    bool wouldClearPeers(const RangingSample &s, quint16 source = 0) const;
    // The key of the last accepted sample's peer.
    quint16 lastPeerKey() const { return m_lastKey; }
    // The azimuth the last accepted sample places its peer by (Resp, else Init), flipped as shown.
    qint32 lastShownAzimuth() const { return m_snapshot.shownAzimuth; }

    // The 300 ms refresh at `now`: forgets tags gone silent and returns how many are online.
    int expireTags(qint64 now);
    bool pageRateSilent(qint64 now) const { return m_lastFrameMs > 0 && now - m_lastFrameMs > kRateSilenceMs; }
    // Sets the rate of every peer silent at `now` to 0 and returns those that changed.
    QList<quint16> decayPeerRates(qint64 now);

    // Forgets the peers, the tags and the pitch.
    void clearPeers();
    // Back to the state before the first sample (peers, role, counts, rate).
    void reset();
    void resetCrcErrors();

    void setAngleSignFlip(bool flip) { m_angleSignFlip = flip; }
    bool angleSignFlip() const { return m_angleSignFlip; }

    const PositionSnapshot &snapshot() const { return m_snapshot; }
    void clearSnapshot() { m_snapshot = PositionSnapshot(); }
    void clearStatus() { m_snapshot.status = false; }
    // Peers with a row to write, in the order of their samples; the list is emptied.
    QList<quint16> takePendingRows();
    bool hasPendingRows() const { return !m_pendingRows.isEmpty(); }
    PositionPeer *peer(quint16 mac);
    QHash<quint16, PositionPeer> &peers() { return m_peers; }

    PeerTableRole role() const { return m_role; }
    qint64 totalFrames() const { return m_totalFrames; }
    qint64 crcErrors() const { return m_crcErrors; }
    double pageRateHz() const { return m_pageRateHz; }
    qint32 pitchX100() const { return m_pitch; }
    const QString &pitchSource() const { return m_pitchSource; }
    int tagsSeen() const { return int(m_tagLastSeen.size()); }

private:
    void takePitch(const PositionPeer &peer);
    bool isOnlySource(quint16 source, PeerTableRole role) const
    {
        return m_sourceRoles.size() == 1 && m_sourceRoles.front().first == source &&
               m_sourceRoles.front().second == role;
    }
    void takeSourceRole(const RangingSample &s, quint16 source);
    // One source (the usual case): the MAC is the key, without a look-up.
    quint16 keyOf(quint16 source, quint16 mac) { return m_sourceRoles.size() <= 1 ? mac : keyAmongSources(source, mac); }
    quint16 keyAmongSources(quint16 source, quint16 mac);
    PeerTableRole roleOfSources() const;

    QHash<quint16, PositionPeer> m_peers;
    // Tag and the time it was last seen: a few entries, walked for every sample (a hash's walk
    // passes over all of its empty slots).
    std::vector<std::pair<quint16, qint64>> m_tagLastSeen;
    QList<quint16> m_pendingRows;
    // (source, MAC) → key, for the sources beside source 0's first one; empty with one source.
    QHash<quint32, quint16> m_keys;
    // The role each source's samples gave, in the order the sources came.
    std::vector<std::pair<quint16, PeerTableRole>> m_sourceRoles;
    quint16 m_lastKey = 0;
    bool m_peersCleared = false;
    PositionSnapshot m_snapshot;
    PeerTableRole m_role = PeerTableRole::None;
    bool m_roleChanged = false;
    bool m_angleSignFlip = false;
    qint64 m_lastFrameMs = 0;
    // 64-bit: at 2304 samples/s a 32-bit count would overflow after about eleven days.
    qint64 m_totalFrames = 0;
    qint64 m_crcErrors = 0;
    RateWindow m_pageRateWindow;
    double m_pageRateHz = 0.0;
    qint32 m_pitch = kAngleAbsent;
    QString m_pitchSource;
};

} // namespace uwb
