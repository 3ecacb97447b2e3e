// The position model with the samples of several modules: the same peer MAC seen by two modules
// is two peers, an anchor's tags and a tag's anchors share the page without clearing each other,
// and a module that changes its role starts the peers over.

#include "position/positionmodel.h"

#include <QtTest>

using uwb::PeerTableRole;
using uwb::PositionModel;
using uwb::RangingSample;
using Intake = PositionModel::Intake;

namespace {

constexpr qint64 kT0 = 1714560000000;
constexpr quint16 kAnchorModule = 1;
constexpr quint16 kTagModule = 2;
constexpr quint16 kOtherTagModule = 3;

// `deviceType` 0: the module is an anchor and its peer a tag.
RangingSample sample(int deviceType, quint16 myMac, quint16 peerMac, qint32 distanceCm = 150)
{
    RangingSample s;
    s.deviceType = quint8(deviceType);
    s.myMac = myMac;
    s.peerMac = peerMac;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = 1000;
    s.crcOk = true;
    return s;
}

} // namespace

class TestPositionModelSources : public QObject
{
    Q_OBJECT

private slots:
    void samePeerOfTwoModules()
    {
        PositionModel m;
        // Two tags see the same anchor 0x00a1.
        QCOMPARE(m.add(sample(1, 0x0b01, 0x00a1, 210), kT0, false, kTagModule), Intake::Accepted);
        const quint16 first = m.lastPeerKey();
        QCOMPARE(first, quint16(0x00a1)); // the first keeps the MAC as its key
        QCOMPARE(m.add(sample(1, 0x0b02, 0x00a1, 340), kT0 + 10, false, kOtherTagModule), Intake::Accepted);
        const quint16 second = m.lastPeerKey();
        QVERIFY(second != first);
        QCOMPARE(m.peers().size(), 2);
        QCOMPARE(m.peer(first)->rowDistanceCm, 210);
        QCOMPARE(m.peer(second)->rowDistanceCm, 340);
        QCOMPARE(m.peer(second)->mac, quint16(0x00a1));
        QCOMPARE(m.peer(second)->moduleMac, quint16(0x0b02));

        // Each keeps its key: the next samples update their own peer.
        m.add(sample(1, 0x0b01, 0x00a1, 220), kT0 + 20, false, kTagModule);
        QCOMPARE(m.lastPeerKey(), first);
        m.add(sample(1, 0x0b02, 0x00a1, 350), kT0 + 30, false, kOtherTagModule);
        QCOMPARE(m.lastPeerKey(), second);
        QCOMPARE(m.peer(first)->rowDistanceCm, 220);
        QCOMPARE(m.peer(second)->rowDistanceCm, 350);
        QCOMPARE(m.role(), PeerTableRole::Anchors);

        // A real MAC equal to a key given away is a peer of its own too.
        m.add(sample(1, 0x0b01, second, 400), kT0 + 40, false, kTagModule);
        QVERIFY(m.lastPeerKey() != first && m.lastPeerKey() != second);
        QCOMPARE(m.peers().size(), 3);
    }

    void anchorBesideItsTags()
    {
        PositionModel m;
        m.add(sample(0, 0x00a1, 0x0b01), kT0, false, kAnchorModule);
        QVERIFY(m.peersCleared() && m.roleChanged());
        QCOMPARE(m.role(), PeerTableRole::Tags);
        // The tag's first sample: the roles mix, nobody is forgotten.
        QVERIFY(!m.wouldClearPeers(sample(1, 0x0b01, 0x00a1), kTagModule));
        m.add(sample(1, 0x0b01, 0x00a1), kT0 + 10, false, kTagModule);
        QVERIFY(!m.peersCleared());
        QVERIFY(m.roleChanged());
        QCOMPARE(m.role(), PeerTableRole::Mixed);
        QCOMPARE(m.peers().size(), 2);
        // Alternating modules change nothing more.
        for (int i = 0; i < 4; ++i) {
            m.add(sample(0, 0x00a1, 0x0b01), kT0 + 20 + i, false, kAnchorModule);
            QVERIFY(!m.roleChanged() && !m.peersCleared());
            m.add(sample(1, 0x0b01, 0x00a1), kT0 + 20 + i, false, kTagModule);
            QVERIFY(!m.roleChanged() && !m.peersCleared());
        }
        QCOMPARE(m.peers().size(), 2);
        // The tag online: seen by the anchor and as the tag module itself, counted once.
        QCOMPARE(m.expireTags(kT0 + 30), 1);

        // A module that changes its role starts over with its own peers alone.
        QVERIFY(m.wouldClearPeers(sample(0, 0x0b01, 0x0b02), kTagModule));
        m.add(sample(0, 0x0b01, 0x0b02), kT0 + 40, false, kTagModule);
        QVERIFY(m.peersCleared());
        QCOMPARE(m.role(), PeerTableRole::Tags);
        QCOMPARE(m.peers().size(), 1);

        // reset() forgets the modules as well.
        m.reset();
        m.add(sample(1, 0x0b01, 0x00a1), kT0 + 50, false, kTagModule);
        QCOMPARE(m.role(), PeerTableRole::Anchors);
        QCOMPARE(m.lastPeerKey(), quint16(0x00a1));
    }
};

QTEST_APPLESS_MAIN(TestPositionModelSources)
#include "tst_positionmodelsources.moc"
