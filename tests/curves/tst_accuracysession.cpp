// Points of an accuracy test taken from a stream of samples: where each range begins and ends,
// and that it holds the samples a recording's pass over the same range counts.

#include "curves/accuracysession.h"
#include "../support/rangingsamples.h"

#include <QSignalSpy>
#include <QTest>

using namespace uwb;

namespace {

constexpr quint16 kAnchor = 0x0A01;
constexpr quint16 kTag = 0x0B01;
constexpr quint16 kOther = 0x0B02;

struct Timed {
    RangingSample sample;
    qint64 timeMs;
};

Timed at(qint64 t, quint16 tag, qint32 cm)
{
    return {testsamples::sample(0, kAnchor, tag, cm), t};
}

AccuracySession::Request request(int samples, qint64 durationMs = 0)
{
    AccuracySession::Request r;
    r.anchor = kAnchor;
    r.tag = kTag;
    r.references.referenceM = 2.0;
    r.samples = samples;
    r.durationMs = durationMs;
    return r;
}

// What a pass over the recorded stream gives for the same ranges.
QString offline(const QList<Timed> &stream, const QList<AccuracyPoint> &points)
{
    AccuracyCollector c(points);
    for (const Timed &s : stream)
        c.add(s.sample, s.timeMs);
    return accuracyCsv(c.rows());
}

} // namespace

class TestAccuracySession : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data();
    void ranges();
    void cancelAndRemove();
    void referencesPerItem();
};

void TestAccuracySession::ranges_data()
{
    QTest::addColumn<QList<Timed>>("stream"); // fed after the point was asked for
    QTest::addColumn<int>("samples");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("pairTaken");

    // The other tag's samples before the pair's first do not begin the point.
    QTest::newRow("three of the pair") << QList<Timed>{at(10, kOther, 500), at(20, kTag, 200), at(21, kOther, 510),
                                                      at(30, kTag, 210), at(40, kTag, 220), at(50, kTag, 230)}
                                       << 3 << qint64(0) << qint64(20) << qint64(40) << 3;
    // The first millisecond's earlier samples and the last millisecond's later ones belong in.
    QTest::newRow("ties at both ends") << QList<Timed>{at(10, kOther, 500), at(20, kOther, 505), at(20, kTag, 200),
                                                      at(30, kTag, 210), at(30, kOther, 520), at(31, kOther, 530)}
                                       << 2 << qint64(0) << qint64(20) << qint64(30) << 2;
    // By time: the range is exactly T long; a sample past it ends the point and stays out.
    QTest::newRow("by time") << QList<Timed>{at(100, kTag, 200), at(150, kOther, 500), at(200, kTag, 210),
                                            at(201, kTag, 990)}
                             << 0 << qint64(100) << qint64(100) << qint64(200) << 2;
    QTest::newRow("by time, ended by a later sample")
        << QList<Timed>{at(100, kTag, 200), at(150, kTag, 205), at(260, kTag, 990), at(270, kOther, 1)} << 0
        << qint64(100) << qint64(100) << qint64(200) << 2;
}

void TestAccuracySession::ranges()
{
    QFETCH(QList<Timed>, stream);
    QFETCH(int, samples);
    QFETCH(qint64, durationMs);
    AccuracySession session;
    QSignalSpy finished(&session, &AccuracySession::pointFinished);
    QSignalSpy progress(&session, &AccuracySession::progress);
    // Samples before the request are not the point's.
    session.addSample(at(5, kTag, 100).sample, 5);
    QVERIFY(session.start(request(samples, durationMs)));
    QVERIFY(session.isTaking());
    QVERIFY(!session.start(request(samples, durationMs)));
    QList<Timed> all{at(5, kTag, 100)};
    for (const Timed &s : stream) {
        session.addSample(s.sample, s.timeMs);
        all << s;
    }
    QVERIFY(!session.isTaking());
    QVERIFY(finished.count() >= 1);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QTEST(session.pairSamplesTaken(), "pairTaken");
    QCOMPARE(progress.count(), session.pairSamplesTaken());
    const AccuracyPoint point = session.collector().point(0);
    QTEST(point.fromMs, "from");
    QTEST(point.toMs, "to");
    QCOMPARE(session.pointPair(0), std::make_pair(kAnchor, kTag));
    // The same as the recording of every sample worked out over the range.
    QCOMPARE(accuracyCsv(session.collector().rows()), offline(all, session.collector().points()));
}

void TestAccuracySession::cancelAndRemove()
{
    AccuracySession session;
    QVERIFY(session.start(request(2)));
    session.addSample(at(10, kTag, 200).sample, 10);
    QCOMPARE(session.pairSamplesTaken(), 1);
    session.cancel();
    QVERIFY(!session.isTaking());
    QCOMPARE(session.collector().pointCount(), 0);
    // A stream that stops before the time is up: the point ends at its newest sample, and a
    // sample of that millisecond arriving after still belongs to it.
    QVERIFY(session.start(request(0, 10000)));
    QVERIFY(!session.finishNow()); // nothing taken yet
    session.addSample(at(20, kTag, 200).sample, 20);
    session.addSample(at(35, kOther, 300).sample, 35);
    QVERIFY(session.finishNow());
    QVERIFY(!session.isTaking());
    session.addSample(at(35, kTag, 210).sample, 35);
    session.addSample(at(36, kTag, 990).sample, 36);
    QCOMPARE(session.collector().point(0).fromMs, qint64(20));
    QCOMPARE(session.collector().point(0).toMs, qint64(35));
    QCOMPARE(session.collector().collector(0).countedSamples(), 3);
    session.removePoint(0);
    QVERIFY(!session.start(request(0, 0))); // takes nothing
    for (int p = 0; p < 3; ++p) {
        QVERIFY(session.start(request(1)));
        session.addSample(at(100 * (p + 1), kTag, 200 + p).sample, 100 * (p + 1));
    }
    QCOMPARE(session.collector().pointCount(), 3);
    session.removePoint(1);
    QCOMPARE(session.collector().pointCount(), 2);
    QCOMPARE(session.collector().point(1).fromMs, qint64(300));
    session.clear();
    QCOMPARE(session.collector().pointCount(), 0);
}

void TestAccuracySession::referencesPerItem()
{
    AccuracyPoint p;
    p.referenceM = 5.0;
    p.referenceAzimuthDeg = 30.0;
    const StatsReferences refs = p.references();
    QCOMPARE(refs[StatsDistance], std::optional<double>(5.0));
    QCOMPARE(refs[StatsRespAzimuth], std::optional<double>(30.0));
    QCOMPARE(refs[StatsInitAzimuth], std::optional<double>(30.0));
    QVERIFY(!refs[StatsRespElevation]);
    QVERIFY(!refs[StatsInitElevation]);
    // Written as a points file with empty cells where there is none.
    p.fromMs = 1;
    p.toMs = 2;
    QCOMPARE(accuracyPointsFile({p}), accuracyPointsFileHeader() + QStringLiteral("\n1,2,5,30,\n"));
}

QTEST_GUILESS_MAIN(TestAccuracySession)
#include "tst_accuracysession.moc"
