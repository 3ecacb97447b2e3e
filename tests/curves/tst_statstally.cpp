// Figures of whole-unit values counted per distinct value, against the same figures of every value
// held and sorted: equal to the last printed digit, whatever the order and spread of the values.

#include "curves/rangingstats.h"
#include "curves/statstally.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>

using namespace uwb;

namespace {

QString figures(const SummaryStats &s)
{
    RangingStatsRow row;
    row.stats = s;
    return statsCsvRow(row, s.hasReference);
}

} // namespace

class TestStatsTally : public QObject
{
    Q_OBJECT

private slots:
    void sameFiguresAsEveryValue_data();
    void sameFiguresAsEveryValue();
    void countsPerDistinctValue();
    void extremesDoNotOverflow();
};

void TestStatsTally::sameFiguresAsEveryValue_data()
{
    QTest::addColumn<QVector<qint32>>("units");
    QTest::addColumn<double>("reference"); // NaN: none
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("one") << QVector<qint32>{231} << 2.0;
    QTest::newRow("equal") << QVector<qint32>(9, 10) << 0.1;
    QTest::newRow("negative angles") << QVector<qint32>{-1050, -1250, -1249, -1050} << -11.0;
    std::mt19937 random(7);
    QVector<qint32> noisy;
    for (int i = 0; i < 5000; ++i)
        noisy << qint32(250 + random() % 41) - 20;
    QTest::newRow("noise around a distance") << noisy << 2.5;
    // Far outliers either side: counted apart from the run, then taken into it as it grows.
    QVector<qint32> far = noisy;
    far << 2000000 << -3000000 << 400000 << 251 << -3000000;
    QTest::newRow("far outliers") << far << 2.5;
    QVector<qint32> drift;
    for (int i = 0; i < 3000; ++i)
        drift << 90000 - 40 * i + qint32(random() % 7);
    QTest::newRow("drifting down past the run") << drift << kNone;
    QVector<qint32> up;
    for (int i = 0; i < 3000; ++i)
        up << -18000 + 13 * i;
    QTest::newRow("drifting up") << up << 0.0;
    QVector<qint32> wide;
    for (int i = 0; i < 2000; ++i)
        wide << qint32(random()) / 3;
    QTest::newRow("spread over the whole range") << wide << 1000.0;
}

void TestStatsTally::sameFiguresAsEveryValue()
{
    QFETCH(QVector<qint32>, units);
    QFETCH(double, reference);
    const std::optional<double> ref = std::isnan(reference) ? std::optional<double>() : reference;
    StatsTally tally;
    std::vector<double> values;
    for (const qint32 u : units) {
        tally.add(u);
        values.push_back(u / 100.0);
    }
    const SummaryStats exact = tally.summary(ref);
    const SummaryStats held = summarizeValues(values, ref);
    QCOMPARE(exact.count, held.count);
    QCOMPARE(exact.min, held.min);
    QCOMPARE(exact.max, held.max);
    QCOMPARE(exact.p50, held.p50);
    QCOMPARE(exact.p95, held.p95);
    QCOMPARE(figures(exact), figures(held));
}

void TestStatsTally::countsPerDistinctValue()
{
    // A day of one noisy distance: the tally holds 41 counters, not 199 million values.
    StatsTally tally;
    std::mt19937 random(3);
    for (int i = 0; i < 1000000; ++i)
        tally.add(qint32(1000 + random() % 41) - 20);
    QCOMPARE(tally.count(), qint64(1000000));
    QCOMPARE(tally.distinctValues(), qint64(41));
    qint64 seen = 0;
    qint32 previous = std::numeric_limits<qint32>::min();
    tally.forEach([&](qint32 value, qint64 count) {
        QVERIFY(value > previous);
        previous = value;
        seen += count;
    });
    QCOMPARE(seen, qint64(1000000));
    tally.clear();
    QCOMPARE(tally.count(), qint64(0));
    QCOMPARE(tally.summary({}).count, qint64(0));
    QVERIFY(std::isnan(tally.summary({}).mean));
}

void TestStatsTally::extremesDoNotOverflow()
{
    // The largest magnitudes a cell can hold, many times over: the integer sums must not wrap.
    StatsTally tally;
    for (int i = 0; i < 100000; ++i) {
        tally.add(std::numeric_limits<qint32>::max());
        tally.add(std::numeric_limits<qint32>::min());
    }
    const SummaryStats s = tally.summary(0.0);
    QCOMPARE(s.count, qint64(200000));
    QCOMPARE(s.min, std::numeric_limits<qint32>::min() / 100.0);
    QCOMPARE(s.max, std::numeric_limits<qint32>::max() / 100.0);
    QVERIFY(std::abs(s.mean + 0.005) < 1e-6);
    QVERIFY(std::abs(s.stdDev / (std::numeric_limits<qint32>::max() / 100.0) - 1.0) < 1e-5);
    QVERIFY(std::abs(s.rmse / s.stdDev - 1.0) < 1e-5);
}

QTEST_GUILESS_MAIN(TestStatsTally)
#include "tst_statstally.moc"
