// kavrelo-cli stats over a small recording whose figures were worked out by hand.

#include "clitestsupport.h"

#include "link/rangingsample.h"
#include "position/positioncore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include "../support/rangingsamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

uwb::RangingSample sample(quint8 deviceType, quint16 my, quint16 peer, qint32 cm, qint32 respAzimuth,
                          qint32 respElevation, quint16 error = 0, bool crcOk = true)
{
    uwb::RangingSample s = testsamples::sample(deviceType, my, peer, cm, respAzimuth, respElevation);
    s.errorCode = error;
    s.crcOk = crcOk;
    s.rssiX100 = qint16(-4500 - cm % 1000);
    return s;
}

// A responder 0x1001 with its tag 0x2001 (four good rows and three the rules leave out), and an
// initiator 0x2005 seeing anchor 0x1009 once.
QString writeFixture(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("fixture.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return {};
    QString text = uwb::recordHeaderLine() + QLatin1Char('\n');
    // Distances are in centimetres and angles in hundredths of a degree. The rows to be left out
    // carry values far from the others (9999, 8888, azimuth 9000), so one that slipped in would
    // shift the maximum and the mean. The good distances are out of order, so the percentiles come
    // out right only after sorting. In the last row the device type is 1, which makes the peer the
    // anchor: it is listed as 0x1009,0x2005.
    const uwb::RangingSample rows[] = {
        sample(0, 0x1001, 0x2001, 100, 1000, -500),
        sample(0, 0x1001, 0x2001, 300, 3000, -500),
        sample(0, 0x1001, 0x2001, 9999, 9000, -500, 0, false), // bad CRC
        sample(0, 0x1001, 0x2001, 400, 4000, -500),
        sample(0, 0x1001, 0x2001, 8888, 9000, -500, 0x0001),   // error code
        sample(0, 0x1001, 0x2001, 0, 9000, -500),              // no distance
        sample(0, 0x1001, 0x2001, 200, 2000, -500),
        sample(1, 0x2005, 0x1009, 150, 0, 0),
    };
    // The stamp grows before it is used, so the first row has 1700000000020 and each later one 20
    // ms more.
    qint64 t = 1700000000000;
    for (const uwb::RangingSample &s : rows)
        text += uwb::recordLine(s, t += 20) + QLatin1Char('\n');
    // The file is flushed and closed when `f` goes out of scope on return, before the program
    // under test opens it.
    f.write(text.toUtf8());
    return path;
}

} // namespace

class TestCliStats : public QObject
{
    Q_OBJECT

private slots:
    void csv_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("fromStdin"); // "-": the recording piped in
        QTest::addColumn<QString>("expected");
        // Distances 1, 2, 3, 4 m: mean 2.5, std sqrt(5/3) = 1.2910, p50 at rank 1.5 = 2.5, p95 at
        // rank 2.85 = 3 + 0.85 = 3.85. Azimuths 10 … 40 degrees, ten times that.
        const QString rows = QStringLiteral(
            "0x1001,0x2001,distance_m,4,2.5000,1.2910,1.0000,4.0000,2.5000,3.8500%1\n"
            "0x1001,0x2001,resp_azimuth_deg,4,25.0000,12.9099,10.0000,40.0000,25.0000,38.5000%2\n"
            "0x1001,0x2001,resp_elevation_deg,4,-5.0000,0.0000,-5.0000,-5.0000,-5.0000,-5.0000%2\n"
            "0x1001,0x2001,init_azimuth_deg,0,,,,,,%2\n"
            "0x1001,0x2001,init_elevation_deg,0,,,,,,%2\n"
            "0x1009,0x2005,distance_m,1,1.5000,,1.5000,1.5000,1.5000,1.5000%3\n"
            "0x1009,0x2005,resp_azimuth_deg,0,,,,,,%2\n"
            "0x1009,0x2005,resp_elevation_deg,0,,,,,,%2\n"
            "0x1009,0x2005,init_azimuth_deg,0,,,,,,%2\n"
            "0x1009,0x2005,init_elevation_deg,0,,,,,,%2\n");
        const QString plain = QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95\n")
                              + rows.arg(QString(), QString(), QString());
        QTest::newRow("from standard input") << QStringList{} << true << plain;
        QTest::newRow("plain") << QStringList{} << false
                               << QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95\n")
                                      + rows.arg(QString(), QString(), QString());
        // Against 2 m: bias 0.5, rmse sqrt((1 + 0 + 1 + 4) / 4) = 1.2247; 1.5 m gives -0.5 and 0.5.
        QTest::newRow("reference") << QStringList{"--reference-m", "2"} << false
                                   << QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse\n")
                                          + rows.arg(QStringLiteral(",0.5000,1.2247"), QStringLiteral(",,"),
                                                     QStringLiteral(",-0.5000,0.5000"));
    }

    void csv()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, fromStdin);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = writeFixture(dir);
        QFile fixture(path);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const clitest::CliRun run =
            fromStdin ? clitest::runCli(QStringList{"stats", "-"} + options, 30000, fixture.readAll())
                      : clitest::runCli(QStringList{"stats", path} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), expected);
    }

    void json()
    {
        QTemporaryDir dir;
        const QString path = writeFixture(dir);
        const clitest::CliRun run = clitest::runCli({"stats", path, "--json", "--reference-m", "2"});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        // Two pairs of anchor and tag with five items each; index 5 is therefore the distance row
        // of the second pair.
        QCOMPARE(rows.size(), 10);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("anchor")).toString(), QStringLiteral("0x1001"));
        QCOMPARE(first.value(QStringLiteral("tag")).toString(), QStringLiteral("0x2001"));
        QCOMPARE(first.value(QStringLiteral("item")).toString(), QStringLiteral("distance_m"));
        QCOMPARE(first.value(QStringLiteral("count")).toInt(), 4);
        // The numbers are rounded to four places in JSON too: the square root of 5/3 is 1.29099…,
        // and the unrounded value would fail this comparison.
        QCOMPARE(first.value(QStringLiteral("std")).toDouble(), 1.291);
        QCOMPARE(first.value(QStringLiteral("p95")).toDouble(), 3.85);
        QCOMPARE(first.value(QStringLiteral("rmse")).toDouble(), 1.2247);
        // The pair has one sample, so the deviation must be an explicit null. A missing entry
        // would be undefined, for which isNull() is false.
        QVERIFY(rows.at(5).toObject().value(QStringLiteral("std")).isNull());
    }

    void points_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        const QString header = QStringLiteral(
            "point,from,to,anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse,rssi_mean_dbm\n");
        // Point 1 holds rows 1 and 2 (1 m and 3 m, 10 and 30 degrees) against 2 m and 20 degrees,
        // which count for both azimuths; point 2 the last good row of the pair and the initiator's row.
        const QString p1 = QStringLiteral("1,1700000000020,1700000000040,0x1001,0x2001,");
        const QString p2 = QStringLiteral("2,1700000000140,1700000000160,");
        const QString none = QStringLiteral("0,,,,,,,,,\n");
        const QString first = header + p1
            + QStringLiteral("distance_m,2,2.0000,1.4142,1.0000,3.0000,2.0000,2.9000,0.0000,1.0000,-47.0000\n") + p1
            + QStringLiteral("resp_azimuth_deg,2,20.0000,14.1421,10.0000,30.0000,20.0000,29.0000,0.0000,10.0000,"
                             "-47.0000\n")
            + p1 + QStringLiteral("resp_elevation_deg,2,-5.0000,0.0000,-5.0000,-5.0000,-5.0000,-5.0000,,,-47.0000\n")
            + p1 + QStringLiteral("init_azimuth_deg,") + none + p1 + QStringLiteral("init_elevation_deg,") + none;
        const QString pair = p2 + QStringLiteral("0x1001,0x2001,");
        const QString initiator = p2 + QStringLiteral("0x1009,0x2005,");
        const auto second = [&](const QString &distanceBias, const QString &initiatorBias) {
            return pair + QStringLiteral("distance_m,1,2.0000,,2.0000,2.0000,2.0000,2.0000,%1,-47.0000\n").arg(distanceBias)
                + pair + QStringLiteral("resp_azimuth_deg,1,20.0000,,20.0000,20.0000,20.0000,20.0000,,,-47.0000\n")
                + pair + QStringLiteral("resp_elevation_deg,1,-5.0000,,-5.0000,-5.0000,-5.0000,-5.0000,,,-47.0000\n")
                + pair + QStringLiteral("init_azimuth_deg,") + none + pair + QStringLiteral("init_elevation_deg,")
                + none + initiator
                + QStringLiteral("distance_m,1,1.5000,,1.5000,1.5000,1.5000,1.5000,%1,-46.5000\n").arg(initiatorBias)
                + initiator + QStringLiteral("resp_azimuth_deg,") + none + initiator
                + QStringLiteral("resp_elevation_deg,") + none + initiator + QStringLiteral("init_azimuth_deg,") + none
                + initiator + QStringLiteral("init_elevation_deg,") + none;
        };
        QTest::newRow("references per point") << QStringList{} << first + second(QStringLiteral(","), QStringLiteral(","));
        // An empty reference cell takes the option's.
        QTest::newRow("option fills empty cells")
            << QStringList{"--reference-m", "1.5"}
            << first + second(QStringLiteral("0.5000,0.5000"), QStringLiteral("0.0000,0.0000"));
    }

    void points()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = writeFixture(dir);
        // Times as ms and as the recording's own text; columns in another order and letter case.
        const QString from2 = QDateTime::fromMSecsSinceEpoch(1700000000140)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString points = dir.filePath(QStringLiteral("points.csv"));
        QFile f(points);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("To,from,reference_m,reference_azimuth_deg,reference_elevation_deg\n"
                               "1700000000040,1700000000020,2,20,\n"
                               "1700000000160,%1,,,\n")
                    .arg(from2)
                    .toUtf8());
        f.close();
        const clitest::CliRun run = clitest::runCli(QStringList{"stats", path, "--points", points} + options);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), expected);
        const clitest::CliRun json = clitest::runCli(QStringList{"stats", path, "--points", points, "--json"} + options);
        QCOMPARE(json.exitCode, 0);
        const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(rows.size(), 15);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("point")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("from")).toInteger(), qint64(1700000000020));
        QCOMPARE(first.value(QStringLiteral("rssi_mean_dbm")).toDouble(), -47.0);
        QCOMPARE(first.value(QStringLiteral("rmse")).toDouble(), 1.0);
        QVERIFY(rows.at(3).toObject().value(QStringLiteral("rssi_mean_dbm")).isNull());
    }

    void badPoints_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing column") << QByteArray("from,to,reference_m\n1,2,3\n")
                                        << QStringLiteral("missing columns: reference_azimuth_deg, reference_elevation_deg");
        const QByteArray header = "from,to,reference_m,reference_azimuth_deg,reference_elevation_deg\n";
        QTest::newRow("unreadable time") << header + "1,2,,,\nsoon,5,,,\n"
                                         << QStringLiteral("line 3: cannot read the time soon");
        QTest::newRow("reversed range") << header + "9,2,,,\n" << QStringLiteral("line 2: from is later than to");
        QTest::newRow("unreadable reference") << header + "1,2,,ten,\n"
                                              << QStringLiteral("line 2: cannot read the reference ten");
        QTest::newRow("no points") << header << QStringLiteral("no points");
    }

    void badPoints()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = writeFixture(dir);
        const QString points = dir.filePath(QStringLiteral("points.csv"));
        QFile f(points);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const clitest::CliRun run = clitest::runCli({"stats", path, "--points", points});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err).trimmed(),
                 QStringLiteral("kavrelo-cli: cannot read %1: %2").arg(points, message));
        QVERIFY(run.out.isEmpty());
    }

    void angleReferences()
    {
        // Both azimuths against 20 degrees, both elevations against -4: bias and rmse as for distance.
        QTemporaryDir dir;
        const QString path = writeFixture(dir);
        const clitest::CliRun run = clitest::runCli(
            {"stats", path, "--reference-azimuth-deg", "20", "--reference-elevation-deg=-4"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse"));
        QCOMPARE(lines.at(1), QStringLiteral("0x1001,0x2001,distance_m,4,2.5000,1.2910,1.0000,4.0000,2.5000,3.8500,,"));
        // 10 … 40 against 20: deviations -10, 0, 10, 20, squares 600 over 4.
        QCOMPARE(lines.at(2), QStringLiteral("0x1001,0x2001,resp_azimuth_deg,4,25.0000,12.9099,10.0000,40.0000,"
                                             "25.0000,38.5000,5.0000,12.2474"));
        QCOMPARE(lines.at(3), QStringLiteral("0x1001,0x2001,resp_elevation_deg,4,-5.0000,0.0000,-5.0000,-5.0000,"
                                             "-5.0000,-5.0000,-1.0000,1.0000"));
        QCOMPARE(lines.at(4), QStringLiteral("0x1001,0x2001,init_azimuth_deg,0,,,,,,,,"));
    }

    void unreadableRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no,header,here\n1,2,3\n");
        f.close();
        const clitest::CliRun run = clitest::runCli({"stats", path});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.startsWith("kavrelo-cli: cannot read " + path.toUtf8() + ": missing columns: "));
    }
};

QTEST_GUILESS_MAIN(TestCliStats)
#include "tst_clistats.moc"
