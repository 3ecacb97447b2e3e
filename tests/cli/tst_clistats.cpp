// kavrelo-cli stats over a small recording whose figures were worked out by hand.

#include "clitestsupport.h"

#include "link/rangingsample.h"
#include "position/positioncore.h"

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
    qint64 t = 1700000000000;
    for (const uwb::RangingSample &s : rows)
        text += uwb::recordLine(s, t += 20) + QLatin1Char('\n');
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
        QCOMPARE(rows.size(), 10);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("anchor")).toString(), QStringLiteral("0x1001"));
        QCOMPARE(first.value(QStringLiteral("tag")).toString(), QStringLiteral("0x2001"));
        QCOMPARE(first.value(QStringLiteral("item")).toString(), QStringLiteral("distance_m"));
        QCOMPARE(first.value(QStringLiteral("count")).toInt(), 4);
        QCOMPARE(first.value(QStringLiteral("std")).toDouble(), 1.291);
        QCOMPARE(first.value(QStringLiteral("p95")).toDouble(), 3.85);
        QCOMPARE(first.value(QStringLiteral("rmse")).toDouble(), 1.2247);
        QVERIFY(rows.at(5).toObject().value(QStringLiteral("std")).isNull());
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
        QVERIFY(run.err.startsWith("kavrelo-cli: cannot read " + path.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestCliStats)
#include "tst_clistats.moc"
