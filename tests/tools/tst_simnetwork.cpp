// A simulated network without its terminals: the frames each module queues, as the tool's own
// stream reader and payload reader see them, held against the one geometry they come from.

#include "tools/simnetwork.h"

#include "link/commands.h"
#include "link/payloads.h"
#include "link/streamreader.h"

#include <QTest>

#include <cmath>

using namespace sim;

namespace {

SimOptions networkOptions(int tags, int extraAnchors, double rateHz)
{
    SimOptions o;
    o.networkTags = tags;
    o.extraAnchors = extraAnchors;
    o.rateHz = rateHz;
    o.seed = 23;
    return o;
}

// Everything module `index` queued, as ranging samples.
QVector<uwb::RangingSample> drain(NetworkSimCore &network, int index)
{
    OutputQueue &out = network.core(index).output();
    uwb::StreamReader reader;
    reader.append(QByteArray(out.data(), out.size()));
    out.consume(out.size());
    QVector<uwb::RangingSample> samples;
    uwb::StreamItem item;
    while (reader.next(item)) {
        uwb::RangingSample s;
        if (item.kind == uwb::StreamItem::Frame && item.command == uwb::cmd::Ranging
            && uwb::readRangingSample(item.bytes, item.crcOk, s))
            samples.append(s);
    }
    return samples;
}

void run(NetworkSimCore &network, qint64 untilNs, const QVector<bool> &listening)
{
    for (qint64 t = 5'000'000; t <= untilNs; t += 5'000'000)
        network.produce(t, listening);
}

QVector<bool> everyone(const NetworkSimCore &network) { return QVector<bool>(network.moduleCount(), true); }

} // namespace

class TestSimNetwork : public QObject
{
    Q_OBJECT

private slots:
    void modulesTheirAddressesAndLines()
    {
        SimOptions o = networkOptions(2, 1, 100);
        o.biasCm.insert(0x2002, -7);
        const QVector<NetworkModule> modules = networkModules(o);
        QCOMPARE(modules.size(), 4);
        QCOMPARE(modules.at(0).mac, quint16(0x1001));
        QCOMPARE(modules.at(1).mac, quint16(0x1002));
        QCOMPARE(modules.at(2).mac, quint16(0x2001));
        QCOMPARE(modules.at(3).biasCm, -7);
        QCOMPARE(modules.at(0).deviceType, 0);
        QCOMPARE(modules.at(3).deviceType, 1);
        QCOMPARE(networkLine(QStringLiteral("/dev/pts/7"), modules.at(1)), QStringLiteral("/dev/pts/7 RESP 0x1002"));
        QCOMPARE(networkLine(QStringLiteral("/dev/pts/8"), modules.at(3)), QStringLiteral("/dev/pts/8 INIT 0x2002"));

        // Each module answers as itself: its role and address in its configuration.
        NetworkSimCore network(o);
        QCOMPARE(network.core(2).config().value(QStringLiteral("deviceType")).toInt(), 1);
        QCOMPARE(network.core(2).config().value(QStringLiteral("initMacAddr")).toInt(), 0x2001);
    }

    // Exact readings: the two ends of every exchange report the same distance (plus the bias
    // of a biased module) and the same counter, and each module sees all of its peers.
    void bothEndsReportOneExchange_data()
    {
        QTest::addColumn<int>("tags");
        QTest::addColumn<int>("extraAnchors");
        QTest::addColumn<int>("biasCm");
        QTest::newRow("1 anchor, 2 tags, tag biased") << 2 << 0 << 12;
        QTest::newRow("2 anchors, 3 tags, tag biased") << 3 << 1 << -30;
        QTest::newRow("1 anchor, 1 tag, no bias") << 1 << 0 << 0;
    }
    void bothEndsReportOneExchange()
    {
        QFETCH(int, tags);
        QFETCH(int, extraAnchors);
        QFETCH(int, biasCm);
        SimOptions o = networkOptions(tags, extraAnchors, 120);
        o.still = true;
        if (biasCm != 0)
            o.biasCm.insert(kFirstTagMac, biasCm);
        NetworkSimCore network(o);
        run(network, 1'000'000'000, everyone(network));

        const int anchors = 1 + extraAnchors;
        QVector<QVector<uwb::RangingSample>> reports;
        for (int i = 0; i < network.moduleCount(); ++i)
            reports.append(drain(network, i));
        for (int a = 0; a < anchors; ++a) {
            for (int t = 0; t < tags; ++t) {
                QVector<uwb::RangingSample> atAnchor, atTag;
                for (const auto &s : reports.at(a))
                    if (s.peerMac == kFirstTagMac + t)
                        atAnchor.append(s);
                for (const auto &s : reports.at(anchors + t))
                    if (s.peerMac == kFirstAnchorMac + a)
                        atTag.append(s);
                QVERIFY(atAnchor.size() >= 10);
                QCOMPARE(atTag.size(), atAnchor.size());
                const int bias = t == 0 ? biasCm : 0;
                for (int k = 0; k < atAnchor.size(); ++k) {
                    QCOMPARE(int(atAnchor.at(k).deviceType), 0);
                    QCOMPARE(int(atTag.at(k).deviceType), 1);
                    QCOMPARE(atAnchor.at(k).myMac, quint16(kFirstAnchorMac + a));
                    QCOMPARE(atTag.at(k).myMac, quint16(kFirstTagMac + t));
                    QCOMPARE(atTag.at(k).frameCount, atAnchor.at(k).frameCount);
                    QCOMPARE(atTag.at(k).distanceCm, atAnchor.at(k).distanceCm + bias);
                }
                QCOMPARE(atAnchor.last().distanceCm, qint32(std::lround(network.trueDistanceCm(a, t))));
            }
        }
    }

    // With noise, each end reads on its own: the differences scatter around the bias by about
    // the two ends' noise together (3 cm each), and the counters still pair them.
    void noisyEndsScatterAroundTheBias()
    {
        SimOptions o = networkOptions(1, 0, 200);
        o.biasCm.insert(kFirstTagMac, 25);
        NetworkSimCore network(o);
        QVector<uwb::RangingSample> atAnchor, atTag;
        for (qint64 t = 5'000'000; t <= 10'000'000'000; t += 5'000'000) {
            network.produce(t, everyone(network));
            atAnchor += drain(network, 0); // as a reader would, before the queue fills
            atTag += drain(network, 1);
        }
        QCOMPARE(atTag.size(), atAnchor.size());
        double sum = 0, sumSquares = 0;
        int n = 0, unequal = 0;
        for (int k = 0; k < atAnchor.size(); ++k) {
            QCOMPARE(atTag.at(k).frameCount, atAnchor.at(k).frameCount);
            if (atAnchor.at(k).errorCode != 0 || atTag.at(k).errorCode != 0 || atAnchor.at(k).distanceCm == 0
                || atTag.at(k).distanceCm == 0)
                continue;
            const double d = atTag.at(k).distanceCm - atAnchor.at(k).distanceCm;
            unequal += d != 25;
            sum += d;
            sumSquares += d * d;
            ++n;
        }
        QVERIFY(n > 1800);
        const double mean = sum / n;
        const double sigma = std::sqrt(sumSquares / n - mean * mean);
        QVERIFY2(std::abs(mean - 25) < 4 * 4.3 / std::sqrt(n), qPrintable(QString::number(mean)));
        QVERIFY2(sigma > 3.5 && sigma < 5.0, qPrintable(QString::number(sigma)));
        QVERIFY(unequal > n / 2);
    }

    // --rate is the busiest module's: one anchor with three tags carries it, each tag a third.
    void theBusiestModuleCarriesTheRate()
    {
        NetworkSimCore network(networkOptions(3, 0, 300));
        run(network, 2'000'000'000, everyone(network));
        QCOMPARE(network.pairRateHz(), 100.0);
        QCOMPARE(drain(network, 0).size(), 600);
        for (int t = 1; t <= 3; ++t)
            QCOMPARE(drain(network, t).size(), 200);
    }

    // A module nobody listens to gets nothing; the others stream on, and with nobody at all the
    // exchanges due are not made.
    void onlyListenedModulesStream()
    {
        NetworkSimCore network(networkOptions(2, 0, 100));
        run(network, 1'000'000'000, {true, false, true});
        QCOMPARE(drain(network, 0).size(), 100);
        QCOMPARE(drain(network, 1).size(), 0);
        QCOMPARE(drain(network, 2).size(), 50);
        const quint64 made = network.exchanges();
        for (qint64 t = 1'005'000'000; t <= 2'000'000'000; t += 5'000'000)
            network.produce(t, {false, false, false});
        QCOMPARE(network.exchanges(), made);
    }
};

QTEST_GUILESS_MAIN(TestSimNetwork)
#include "tst_simnetwork.moc"
