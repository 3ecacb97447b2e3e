/*
 * Checks the statistics of ranging samples from the single figure to the exported text.
 * summarizeValues() is tested on bare numbers; RangingStatsCollector takes samples through add(),
 * which decides whether a sample counts, and rows() returns one row per item for each anchor and
 * tag pair. Those rows then go to statsCsv() and statsJson(), whose output is compared field by
 * field or as whole text. Reference values enter at rows(), not at add(), so the same collected
 * samples can be reported with or without them.
 */
#include "curves/rangingstats.h"

#include "link/rangingsample.h"
#include "../support/rangingsamples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace uwb;

namespace {

// Stands for an absent figure, both in the expected columns and as a missing reference. NaN
// compares unequal to itself, so it has to be tested with std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

using testsamples::sample;

// Equal to 6 decimals, or both absent.
bool same(double actual, double expected)
{
    // An expected NaN has to be met by a NaN. The reverse case needs no branch: with a NaN in
    // actual the comparison below is false.
    if (std::isnan(expected))
        return std::isnan(actual);
    return std::abs(actual - expected) < 1e-6;
}

} // namespace

class TestRangingStats : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void equalValuesAreExact();
    void sampleRule_data();
    void sampleRule();
    void anchorAndTagFollowRole();
    void absentAndZeroAnglesAreNotCounted();
    void csvText();
    void csvWithReference();
    void noNegativeZero();
    void jsonMirrorsCsv();
};

// Percentiles use the rank p × (n − 1), counted from 0, and interpolate between neighbours. For 1,
// 2, 3, 4 the p95 rank is 0.95 × 3 = 2.85, which gives 3 + 0.85 × 1 = 3.85. The standard deviation
// divides by n − 1, the rmse by n.
void TestRangingStats::summary_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("reference"); // NaN: none
    QTest::addColumn<qint64>("count");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("stdDev");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p95");
    QTest::addColumn<double>("bias");
    QTest::addColumn<double>("rmse");

    // A reference is given although there are no values: hasReference must still be true, while
    // bias and rmse are not compared for a count of 0.
    QTest::newRow("none") << QVector<double>{} << 1.0 << qint64(0) << kNone << kNone << kNone << kNone << kNone
                          << kNone << kNone << kNone;
    // One value: no sample standard deviation, every order statistic is the value.
    QTest::newRow("one") << QVector<double>{2.5} << 2.0 << qint64(1) << 2.5 << kNone << 2.5 << 2.5 << 2.5 << 2.5
                         << 0.5 << 0.5;
    // Two values: p95 at rank 0.95, between them.
    QTest::newRow("two") << QVector<double>{3.0, 1.0} << kNone << qint64(2) << 2.0 << std::sqrt(2.0) << 1.0 << 3.0
                         << 2.0 << 2.9 << kNone << kNone;
    // 1, 2, 3, 4: squares of deviations 5, over 3; median between ranks 1 and 2; p95 at rank 2.85.
    QTest::newRow("four") << QVector<double>{4.0, 1.0, 3.0, 2.0} << 2.0 << qint64(4) << 2.5
                          << std::sqrt(5.0 / 3.0) << 1.0 << 4.0 << 2.5 << 3.85 << 0.5 << std::sqrt(6.0 / 4.0);
    // 0, 5, 10, 15, 20: deviations squared 250, over 4; p95 at rank 3.8.
    QTest::newRow("five unsorted") << QVector<double>{10.0, 0.0, 5.0, 20.0, 15.0} << 12.0 << qint64(5) << 10.0
                                   << std::sqrt(62.5) << 0.0 << 20.0 << 10.0 << 19.0 << -2.0
                                   << std::sqrt((144.0 + 49.0 + 4.0 + 9.0 + 64.0) / 5.0);
    // 0 … 20: both percentiles fall on a rank.
    QVector<double> ramp;
    // Filled from 20 down to 0, so the order statistics come out right only if the values are
    // sorted. The p95 rank is 0.95 × 20 = 19, and the squared deviations from 10 add up to 770.
    for (int i = 20; i >= 0; --i)
        ramp.push_back(i);
    QTest::newRow("rank hits") << ramp << kNone << qint64(21) << 10.0 << std::sqrt(770.0 / 20.0) << 0.0 << 20.0
                               << 10.0 << 19.0 << kNone << kNone;
    // NaN and infinity count neither in the figures nor in count, so the results equal those of 1
    // and 3 alone.
    QTest::newRow("non-finite left out")
        << QVector<double>{1.0, kNone, std::numeric_limits<double>::infinity(), 3.0} << kNone << qint64(2) << 2.0
        << std::sqrt(2.0) << 1.0 << 3.0 << 2.0 << 2.9 << kNone << kNone;
    // Sorted, this is −12.5, −10.5, and p95 is −12.5 + 0.95 × 2 = −10.6. The errors against −11
    // are 0.5 and −1.5: their mean is the bias of −0.5, their squares are 0.25 and 2.25.
    QTest::newRow("negative angles") << QVector<double>{-10.5, -12.5} << -11.0 << qint64(2) << -11.5
                                     << std::sqrt(2.0) << -12.5 << -10.5 << -11.5 << -10.6 << -0.5
                                     << std::sqrt((0.25 + 2.25) / 2.0);
}

void TestRangingStats::summary()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, reference);
    std::vector<double> v(values.cbegin(), values.cend());
    // The data column holds a plain double, so NaN is turned into an empty optional here.
    const SummaryStats s = summarizeValues(v, std::isnan(reference) ? std::optional<double>() : reference);
    QTEST(s.count, "count");
    QFETCH(double, mean);
    QFETCH(double, stdDev);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, p50);
    QFETCH(double, p95);
    QFETCH(double, bias);
    QFETCH(double, rmse);
    QVERIFY2(same(s.mean, mean), qPrintable(QString::number(s.mean)));
    QVERIFY2(same(s.stdDev, stdDev), qPrintable(QString::number(s.stdDev)));
    QVERIFY(same(s.min, min));
    QVERIFY(same(s.max, max));
    QVERIFY2(same(s.p50, p50), qPrintable(QString::number(s.p50)));
    QVERIFY2(same(s.p95, p95), qPrintable(QString::number(s.p95)));
    QCOMPARE(s.hasReference, !std::isnan(reference));
    // Rows without a reference carry kNone for bias and rmse merely to fill the columns; those two
    // are not compared.
    if (s.hasReference && s.count > 0) {
        QVERIFY2(same(s.bias, bias), qPrintable(QString::number(s.bias)));
        QVERIFY2(same(s.rmse, rmse), qPrintable(QString::number(s.rmse)));
    }
}

void TestRangingStats::equalValuesAreExact()
{
    // 0.1 summed three times is not 0.3: the figures of equal values must still be the value.
    std::vector<double> v(7, 0.1);
    const SummaryStats s = summarizeValues(v);
    QCOMPARE(s.mean, 0.1);
    // QCOMPARE on doubles tolerates a relative error, which leaves no room beside 0.0: the
    // deviation has to be exactly zero.
    QCOMPARE(s.stdDev, 0.0);
    QCOMPARE(s.p50, 0.1);
    QCOMPARE(s.p95, 0.1);
}

void TestRangingStats::sampleRule_data()
{
    QTest::addColumn<bool>("crcOk");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("distanceCm");
    QTest::addColumn<bool>("counted");
    QTest::newRow("good") << true << 0 << 250 << true;
    // Zero is the distance that is refused, not everything below 1: a negative distance counts
    // like a positive one.
    QTest::newRow("negative distance") << true << 0 << -5 << true;
    QTest::newRow("bad crc") << false << 0 << 250 << false;
    QTest::newRow("error code") << true << 3 << 250 << false;
    QTest::newRow("zero distance") << true << 0 << 0 << false;
}

void TestRangingStats::sampleRule()
{
    QFETCH(bool, crcOk);
    QFETCH(int, errorCode);
    QFETCH(int, distanceCm);
    // Starts from a sample that would count, so that the fields from the data row alone decide the
    // outcome.
    RangingSample s = sample(0, 0x10, 0x20, distanceCm, 100);
    s.crcOk = crcOk;
    s.errorCode = quint16(errorCode);
    RangingStatsCollector c;
    QTEST(c.add(s), "counted");
    QFETCH(bool, counted);
    QCOMPARE(c.countedSamples(), counted ? 1 : 0);
    // A refused sample leaves no trace: its anchor and tag pair gets no rows, not even rows with a
    // count of 0.
    QCOMPARE(c.rows().size(), counted ? kStatsItemCount : 0);
}

void TestRangingStats::anchorAndTagFollowRole()
{
    RangingStatsCollector c;
    // The arguments are role, own address, peer address and distance in cm. Role 1 with own
    // address 0x0B02 and peer 0x0A01 therefore gives anchor 0x0A01 and tag 0x0B02.
    c.add(sample(1, 0x0B02, 0x0A01, 100)); // initiator: its peer is the anchor
    c.add(sample(0, 0x0A01, 0x0B01, 200)); // responder: itself is the anchor
    c.add(sample(0, 0x0A01, 0x0B01, 300));
    c.add(sample(0, 0x0001, 0x0B01, 400));
    const QList<RangingStatsRow> rows = c.rows();
    QCOMPARE(rows.size(), 3 * kStatsItemCount);
    // Rows are sorted by anchor and then by tag, whatever the order of arrival: the pair added
    // last comes first here.
    const QList<QPair<quint16, quint16>> order{{0x0001, 0x0B01}, {0x0A01, 0x0B01}, {0x0A01, 0x0B02}};
    for (int g = 0; g < 3; ++g) {
        for (int item = 0; item < kStatsItemCount; ++item) {
            // Each pair takes a block of kStatsItemCount rows, with the items in enum order inside
            // it.
            const RangingStatsRow &row = rows.at(g * kStatsItemCount + item);
            QCOMPARE(row.anchor, order.at(g).first);
            QCOMPARE(row.tag, order.at(g).second);
            QCOMPARE(row.item, item);
        }
    }
    // The first row of the second block is the distance of the pair 0x0A01, 0x0B01: 200 and 300
    // cm, averaged in metres to 2.5.
    QCOMPARE(rows.at(kStatsItemCount).stats.count, qint64(2));
    QCOMPARE(rows.at(kStatsItemCount).stats.mean, 2.5);
}

void TestRangingStats::absentAndZeroAnglesAreNotCounted()
{
    RangingStatsCollector c;
    // The four angles follow the distance in hundredths of a degree: responder azimuth and
    // elevation, then initiator azimuth and elevation. An angle of 0 is left out just like
    // kAngleAbsent, but the sample's distance still counts.
    c.add(sample(0, 1, 2, 100, 1000, kAngleAbsent, 0, -450));
    c.add(sample(0, 1, 2, 100, kAngleAbsent, kAngleAbsent, 0, -450));
    c.add(sample(0, 1, 2, 100, 0, kAngleAbsent, 0, 0));
    c.add(sample(0, 1, 2, 100, 3000, kAngleAbsent, 0, 1));
    const QList<RangingStatsRow> rows = c.rows();
    QCOMPARE(rows.size(), kStatsItemCount);
    QCOMPARE(rows.at(StatsDistance).stats.count, qint64(4));
    // Of 1000, absent, 0 and 3000 two remain, 10 and 30 degrees, with a mean of 20.
    QCOMPARE(rows.at(StatsRespAzimuth).stats.count, qint64(2));
    QCOMPARE(rows.at(StatsRespAzimuth).stats.mean, 20.0);
    QCOMPARE(rows.at(StatsRespElevation).stats.count, qint64(0));
    QCOMPARE(rows.at(StatsInitAzimuth).stats.count, qint64(0));
    QCOMPARE(rows.at(StatsInitElevation).stats.count, qint64(3));
    QCOMPARE(rows.at(StatsInitElevation).stats.min, -4.5);
    // A raw 1 is 0.01 degrees, the smallest positive angle, and it counts although 0 does not.
    QCOMPARE(rows.at(StatsInitElevation).stats.max, 0.01);
}

void TestRangingStats::csvText()
{
    RangingStatsCollector c;
    c.add(sample(0, 0x00ab, 0xbeef, 231, 1240));
    c.add(sample(0, 0x00ab, 0xbeef, 233, 1240));
    // Addresses are printed as four upper-case hex digits and figures with 4 decimals. For 2.31
    // and 2.33 the deviation is 0.02 ÷ √2 = 0.0141 and p95 is 2.31 + 0.95 × 0.02 = 2.3290. An item
    // with no values keeps its row, with count 0 and empty fields.
    const QString expected = QStringLiteral(
        "anchor,tag,item,count,mean,std,min,max,p50,p95\n"
        "0x00AB,0xBEEF,distance_m,2,2.3200,0.0141,2.3100,2.3300,2.3200,2.3290\n"
        "0x00AB,0xBEEF,resp_azimuth_deg,2,12.4000,0.0000,12.4000,12.4000,12.4000,12.4000\n"
        "0x00AB,0xBEEF,resp_elevation_deg,0,,,,,,\n"
        "0x00AB,0xBEEF,init_azimuth_deg,0,,,,,,\n"
        "0x00AB,0xBEEF,init_elevation_deg,0,,,,,,\n");
    QCOMPARE(statsCsv(c.rows()), expected);
}

void TestRangingStats::csvWithReference()
{
    RangingStatsCollector c;
    c.add(sample(1, 0x0002, 0x0001, 210, 500));
    StatsReferences refs;
    // One reference is enough to add the bias and rmse columns to the whole table; items without
    // their own leave both fields empty. With a single sample std is empty too, while bias is 2.1
    // − 2.0 = 0.1.
    refs[StatsDistance] = 2.0;
    const QString expected = QStringLiteral(
        "anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse\n"
        "0x0001,0x0002,distance_m,1,2.1000,,2.1000,2.1000,2.1000,2.1000,0.1000,0.1000\n"
        "0x0001,0x0002,resp_azimuth_deg,1,5.0000,,5.0000,5.0000,5.0000,5.0000,,\n"
        "0x0001,0x0002,resp_elevation_deg,0,,,,,,,,\n"
        "0x0001,0x0002,init_azimuth_deg,0,,,,,,,,\n"
        "0x0001,0x0002,init_elevation_deg,0,,,,,,,,\n");
    QCOMPARE(statsCsv(c.rows(refs)), expected);
    // The header function returns the line without a newline.
    QCOMPARE(statsCsvHeader(false), QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95"));
}

void TestRangingStats::noNegativeZero()
{
    // 2.3 - 2.30001 rounds to zero at 4 decimals and must not print a sign.
    std::vector<double> v{2.3};
    RangingStatsRow row;
    row.stats = summarizeValues(v, 2.30001);
    QVERIFY(row.stats.bias < 0);
    QVERIFY(statsCsvRow(row, true).endsWith(QLatin1String(",0.0000,0.0000")));
    const QJsonArray array = QJsonDocument::fromJson(statsJson({row})).array();
    // −0.0 equals 0.0 in a comparison, so the sign bit is what has to be looked at.
    QVERIFY(!std::signbit(array.at(0).toObject().value(QLatin1String("bias")).toDouble()));
}

void TestRangingStats::jsonMirrorsCsv()
{
    RangingStatsCollector c;
    c.add(sample(0, 0x00ab, 0x0c0d, 231, 1240));
    c.add(sample(0, 0x00ab, 0x0c0d, 233, 1240));
    StatsReferences refs;
    refs[StatsDistance] = 2.3;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(statsJson(c.rows(refs)), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray array = doc.array();
    QCOMPARE(array.size(), kStatsItemCount);
    const QJsonObject distance = array.at(0).toObject();
    // QJsonObject::keys() returns the names in sorted order, so the header names are sorted before
    // the two lists are compared.
    QStringList keys = statsCsvHeader(true).split(QLatin1Char(','));
    keys.sort();
    QCOMPARE(distance.keys(), keys);
    QCOMPARE(distance.value(QLatin1String("anchor")).toString(), QStringLiteral("0x00AB"));
    QCOMPARE(distance.value(QLatin1String("tag")).toString(), QStringLiteral("0x0C0D"));
    QCOMPARE(distance.value(QLatin1String("item")).toString(), QStringLiteral("distance_m"));
    QCOMPARE(distance.value(QLatin1String("count")).toInteger(), qint64(2));
    QCOMPARE(distance.value(QLatin1String("mean")).toDouble(), 2.32);
    // The JSON numbers are rounded to 4 decimals like the CSV: the unrounded deviation would be
    // 0.01414.
    QCOMPARE(distance.value(QLatin1String("std")).toDouble(), 0.0141);
    QCOMPARE(distance.value(QLatin1String("p95")).toDouble(), 2.329);
    QCOMPARE(distance.value(QLatin1String("bias")).toDouble(), 0.02);
    const QJsonObject azimuth = array.at(1).toObject();
    // Azimuth has no reference of its own, yet the key is there with a null value. A missing key
    // would read as undefined, for which isNull() is false.
    QVERIFY(azimuth.value(QLatin1String("bias")).isNull());
    QVERIFY(azimuth.value(QLatin1String("rmse")).isNull());
    const QJsonObject elevation = array.at(2).toObject();
    // An item without values is exported as well, with count 0 as a number and its figures as
    // null.
    QCOMPARE(elevation.value(QLatin1String("count")).toInteger(), qint64(0));
    QVERIFY(elevation.value(QLatin1String("mean")).isNull());
    // Without a reference the two keys are absent.
    const QJsonObject plain = QJsonDocument::fromJson(statsJson(c.rows())).array().at(0).toObject();
    QVERIFY(!plain.contains(QLatin1String("bias")));
    QVERIFY(!plain.contains(QLatin1String("rmse")));
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRangingStats)
#include "tst_rangingstats.moc"
