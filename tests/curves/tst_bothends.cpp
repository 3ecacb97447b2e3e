// Both ends of an anchor-tag pair: which rule pairs them, the figures of the pairs, the two
// sources compared, and the text `compare` prints.

#include "curves/bothends.h"

#include "link/rangingsample.h"
#include "../support/rangingsamples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace uwb;

namespace {

// `count` reports every `intervalMs` from `startMs`, distance `cm`, counters from `firstCounter`.
QVector<EndReport> reports(int count, qint64 startMs, double intervalMs, qint32 cm, int firstCounter)
{
    QVector<EndReport> v;
    for (int i = 0; i < count; ++i)
        v.append({startMs + qint64(std::llround(i * intervalMs)), cm + (i % 7), quint8(firstCounter + i)});
    return v;
}

} // namespace

class TestBothEnds : public QObject
{
    Q_OBJECT

private slots:
    void pairsByTheRuleThatFits_data()
    {
        QTest::addColumn<QVector<EndReport>>("anchorEnd");
        QTest::addColumn<QVector<EndReport>>("tagEnd");
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<double>("meanDiffM");

        const auto anchor = reports(100, 1000, 20, 500, 0);
        QTest::newRow("shared counters, late tag port")
            << anchor << reports(100, 1004, 20, 512, 0) << int(PairingRule::FrameCounter) << 100 << 0.12;
        // 600 exchanges: the 8-bit counter wraps twice, the receive times tell the rounds apart.
        QTest::newRow("shared counters over the wrap")
            << reports(600, 0, 10, 300, 0) << reports(600, 1, 10, 295, 0) << int(PairingRule::FrameCounter) << 600
            << -0.05;
        // At 2 ms the receive times alone could not pair them; the counters do, though the ports
        // deliver them 6 ms apart.
        QTest::newRow("shared counters, fast and skewed")
            << reports(400, 0, 2, 300, 9) << reports(400, 6, 2, 301, 9) << int(PairingRule::FrameCounter) << 400
            << 0.01;
        QTest::newRow("independent counters: nearest time")
            << anchor << reports(100, 1003, 20, 490, 77) << int(PairingRule::ReceiveTime) << 100 << -0.10;
        // Every second tag report lost: only the ones kept pair, each with its own exchange.
        QVector<EndReport> halfLost;
        for (const EndReport &r : reports(100, 1002, 20, 520, 0))
            if (r.frameCount % 2 == 0)
                halfLost.append(r);
        QTest::newRow("half the tag end lost") << anchor << halfLost << int(PairingRule::FrameCounter) << 50 << 0.20;
        QTest::newRow("nothing at the same time")
            << anchor << reports(100, 900000, 20, 500, 120) << int(PairingRule::None) << 0 << qQNaN();
        QTest::newRow("no tag end") << anchor << QVector<EndReport>{} << int(PairingRule::None) << 0 << qQNaN();
    }
    void pairsByTheRuleThatFits()
    {
        QFETCH(QVector<EndReport>, anchorEnd);
        QFETCH(QVector<EndReport>, tagEnd);
        QFETCH(int, rule);
        QFETCH(int, pairs);
        QFETCH(double, meanDiffM);
        std::reverse(tagEnd.begin(), tagEnd.end()); // any order in
        const BothEndsResult r = pairBothEnds(anchorEnd, tagEnd);
        QCOMPARE(int(r.figures.rule), rule);
        QCOMPARE(r.figures.pairs, qint64(pairs));
        QCOMPARE(r.pairs.size(), pairs);
        if (pairs == 0) {
            QVERIFY(std::isnan(r.figures.meanDiffM) && std::isnan(r.figures.meanOffsetMs));
            return;
        }
        QVERIFY2(std::abs(r.figures.meanDiffM - meanDiffM) < 1e-9, qPrintable(QString::number(r.figures.meanDiffM)));
        // Every pair is one exchange: the same step of the distance pattern at both ends.
        for (const EndPair &p : r.pairs)
            QVERIFY(std::abs(p.tagTimeMs - p.anchorTimeMs) <= 6);
        for (int i = 1; i < r.pairs.size(); ++i)
            QVERIFY(r.pairs.at(i).anchorTimeMs >= r.pairs.at(i - 1).anchorTimeMs);
    }

    void figuresOfKnownPairs()
    {
        // Differences (m): 0.10, 0.20, -0.30, 0.40; offsets (ms): 2, 4, 0, -2.
        const QVector<EndPair> pairs{{0, 2, 100, 110}, {10, 14, 100, 120}, {20, 20, 100, 70}, {30, 28, 100, 140}};
        const BothEndsFigures f = bothEndsFigures(pairs);
        QCOMPARE(f.pairs, qint64(4));
        QVERIFY(std::abs(f.meanDiffM - 0.1) < 1e-12);
        const double sd = std::sqrt((0.0 + 0.01 + 0.16 + 0.09) / 3.0);
        QVERIFY(std::abs(f.stdDiffM - sd) < 1e-12);
        // |d| sorted 0.1 0.2 0.3 0.4: h = 3 * 0.95 = 2.85 -> 0.3 + 0.85 * 0.1.
        QVERIFY(std::abs(f.p95AbsDiffM - 0.385) < 1e-12);
        QCOMPARE(f.meanOffsetMs, 1.0);
        const BothEndsFigures one = bothEndsFigures({{0, 1, 100, 105}});
        QVERIFY(std::isnan(one.stdDiffM));
        QVERIFY(std::abs(one.p95AbsDiffM - 0.05) < 1e-12);
    }

    // The anchor end of one pair in one source and its tag end in the other, either way round;
    // reports that fail the curves' rule are not counted, pairs with one end only are not shown.
    void comparesTwoSources()
    {
        BothEndsCollector a, b;
        for (int i = 0; i < 50; ++i) {
            const qint64 t = 1000 + 20 * i;
            QVERIFY(a.add(testsamples::countedSample(0, 0x1001, 0x2001, 400, quint8(i)), t));            // anchor end of 1001-2001
            QVERIFY(b.add(testsamples::countedSample(1, 0x2001, 0x1001, 410, quint8(i)), t + 1));        // its tag end
            QVERIFY(a.add(testsamples::countedSample(1, 0x2002, 0x1001, 300, quint8(i + 5)), t + 2));    // tag end of 1001-2002
            QVERIFY(b.add(testsamples::countedSample(0, 0x1001, 0x2002, 303, quint8(i + 5)), t + 3));    // its anchor end
            QVERIFY(a.add(testsamples::countedSample(0, 0x1001, 0x2003, 200, quint8(i)), t));            // 2003: anchor end only
        }
        RangingSample bad = testsamples::countedSample(1, 0x2001, 0x1001, 999, 3);
        bad.crcOk = false;
        QVERIFY(!b.add(bad, 1061));
        bad = testsamples::countedSample(1, 0x2001, 0x1001, 0, 3);
        QVERIFY(!b.add(bad, 1061));
        bad = testsamples::countedSample(1, 0x2001, 0x1001, 999, 3);
        bad.errorCode = 2;
        QVERIFY(!b.add(bad, 1061));

        const QList<BothEndsRow> rows = compareSources(a, b);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).key.tag, quint16(0x2001));
        QCOMPARE(rows.at(1).key.tag, quint16(0x2002));
        QCOMPARE(rows.at(0).figures.pairs, qint64(50));
        QVERIFY(std::abs(rows.at(0).figures.meanDiffM - 0.10) < 1e-9);
        QVERIFY(std::abs(rows.at(1).figures.meanDiffM + 0.03) < 1e-9);
        QCOMPARE(rows.at(1).figures.meanOffsetMs, -1.0);
        QCOMPARE(compareSources(b, a).size(), 2);
        QVERIFY(compareSources(a, a).isEmpty()); // one source holds one end of each pair only
        QCOMPARE(compareSources(a, BothEndsCollector{}).size(), 0);
    }

    void printsCsvAndJson()
    {
        BothEndsRow full;
        full.key = {0x1001, 0x20ab};
        full.figures = bothEndsFigures({{0, 2, 100, 110}, {10, 15, 100, 120}});
        BothEndsRow none;
        none.key = {0x1002, 0x2001};
        none.figures = bothEndsFigures({});
        QCOMPARE(bothEndsCsv({full, none}),
                 QStringLiteral("anchor,tag,pairs,mean_diff_m,std_diff_m,p95_abs_diff_m,mean_offset_ms\n"
                                "0x1001,0x20AB,2,0.1500,0.0707,0.1950,3.5\n"
                                "0x1002,0x2001,0,,,,\n"));
        const QJsonArray array = QJsonDocument::fromJson(bothEndsJson({full, none})).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject o = array.at(0).toObject();
        QCOMPARE(o.keys().size(), 7);
        QCOMPARE(o.value(QStringLiteral("anchor")).toString(), QStringLiteral("0x1001"));
        QCOMPARE(o.value(QStringLiteral("tag")).toString(), QStringLiteral("0x20AB"));
        QCOMPARE(o.value(QStringLiteral("pairs")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("mean_diff_m")).toDouble(), 0.15);
        QCOMPARE(o.value(QStringLiteral("std_diff_m")).toDouble(), 0.0707);
        QCOMPARE(o.value(QStringLiteral("p95_abs_diff_m")).toDouble(), 0.195);
        QCOMPARE(o.value(QStringLiteral("mean_offset_ms")).toDouble(), 3.5);
        QVERIFY(array.at(1).toObject().value(QStringLiteral("mean_diff_m")).isNull());
        QVERIFY(array.at(1).toObject().value(QStringLiteral("mean_offset_ms")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestBothEnds)
#include "tst_bothends.moc"
