// kavrelo-cli compare: both ends of each anchor-tag pair across two recordings. End to end, the
// simulator's network is recorded at an anchor and a tag, one recording each, and the figures
// `compare` gives equal the bias put in at the tag, within the noise of the two ends.

#include "clitestsupport.h"
#include "../support/simprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using clitest::runCli;

namespace {

const QString kHeader = QStringLiteral("timestamp,timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,"
                                       "distance_m,resp_azimuth_x100,resp_azimuth_deg,resp_elevation_x100,"
                                       "resp_elevation_deg,init_azimuth_x100,init_azimuth_deg,init_elevation_x100,"
                                       "init_elevation_deg,rssi_x100,frame_count,error_code,crc_ok");

// A recording row with only what compare reads varying.
QString row(qint64 ms, int deviceType, const char *my, const char *peer, int cm, int counter)
{
    return QStringLiteral("x,%1,0X01,%2,%3,%4,9,%5,0,0,0,0,0,0,0,0,0,-6000,%6,0X0000,1")
        .arg(ms)
        .arg(deviceType)
        .arg(QLatin1String(my), QLatin1String(peer))
        .arg(cm)
        .arg(counter);
}

bool writeFile(const QString &path, const QStringList &lines)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0;
}

} // namespace

class TestCliCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (clitest::cliProgram().isEmpty())
            QSKIP("KAVRELO_CLI is not set (ctest sets it)");
        QVERIFY(m_dir.isValid());
    }

    void figuresOfTwoRecordings()
    {
        const QString a = m_dir.filePath(QStringLiteral("anchor.csv"));
        const QString b = m_dir.filePath(QStringLiteral("tag.csv"));
        QStringList anchorRows{kHeader}, tagRows{kHeader};
        for (int i = 0; i < 20; ++i) {
            anchorRows << row(1000 + 50 * i, 0, "0X1001", "0X2001", 500, i);
            tagRows << row(1001 + 50 * i, 1, "0X2001", "0X1001", i % 2 ? 504 : 506, i);
        }
        QVERIFY(writeFile(a, anchorRows) && writeFile(b, tagRows));
        const auto run = runCli({"compare", a, b});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(clitest::lines(run.out),
                 (QStringList{QStringLiteral("anchor,tag,pairs,mean_diff_m,std_diff_m,p95_abs_diff_m,mean_offset_ms"),
                              QStringLiteral("0x1001,0x2001,20,0.0500,0.0103,0.0600,1.0")}));
        QVERIFY2(run.err.contains("0x1001 0x2001: 20 pairs by frame counter"), run.err.constData());
        // The other way round gives the same figures.
        QCOMPARE(runCli({"compare", b, a}).out, run.out);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("one file") << QStringList{"compare", "a.csv"} << 1 << "two FILEs";
        QTest::newRow("three files") << QStringList{"compare", "a.csv", "b.csv", "c.csv"} << 1 << "c.csv";
        QTest::newRow("missing file") << QStringList{"compare", "/nonexistent/a.csv", "/nonexistent/b.csv"} << 2
                                      << "No such file";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, mentions);
        const auto run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(mentions), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    // The simulator's network recorded at its anchor and at one tag, one `record` each.
    void simulatedBiasComesBack()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QProcess sim;
        const auto terminals = simtest::startNetwork(
            sim, {"--network", "2", "--rate", "200", "--seed", "11", "--bias-cm", "0x2001:15", "--duration", "60"}, 3);
        QCOMPARE(terminals.size(), 3);
        std::vector<std::unique_ptr<QProcess>> recorders;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << m_dir.filePath(QStringLiteral("module%1.csv").arg(i));
            recorders.push_back(std::make_unique<QProcess>());
            recorders.back()->start(clitest::cliProgram(),
                                    {"record", "--port", terminals.at(i).path, "--out", files.last(), "--seconds", "4"});
        }
        for (auto &r : recorders) {
            QVERIFY(r->waitForFinished(30000));
            QCOMPARE(r->exitCode(), 0);
        }
        sim.terminate();
        sim.waitForFinished(5000);

        // The anchor's file against tag 0x2001's: one pair, biased by 15 cm.
        const auto run = runCli({"compare", files.at(0), files.at(1), "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(rows.size(), 1);
        const QJsonObject o = rows.at(0).toObject();
        QCOMPARE(o.value(QStringLiteral("anchor")).toString(), QStringLiteral("0x1001"));
        QCOMPARE(o.value(QStringLiteral("tag")).toString(), QStringLiteral("0x2001"));
        const int pairs = o.value(QStringLiteral("pairs")).toInt();
        QVERIFY2(pairs > 250, qPrintable(QString::number(pairs))); // about 100 exchanges a second
        const double mean = o.value(QStringLiteral("mean_diff_m")).toDouble();
        const double sd = o.value(QStringLiteral("std_diff_m")).toDouble();
        // Each end reads with 3 cm of noise: the difference scatters by about 4.2 cm.
        QVERIFY2(sd > 0.03 && sd < 0.055, qPrintable(QString::number(sd)));
        QVERIFY2(std::abs(mean - 0.15) < 4 * sd / std::sqrt(double(pairs)), qPrintable(QString::number(mean)));
        QVERIFY(o.value(QStringLiteral("p95_abs_diff_m")).toDouble() > 0.15);
        QVERIFY(std::abs(o.value(QStringLiteral("mean_offset_ms")).toDouble()) < 10);
        QVERIFY2(run.err.contains("pairs by frame counter"), run.err.constData());

        // The unbiased tag: no difference beyond the noise.
        const auto other = runCli({"compare", files.at(0), files.at(2), "--json"});
        const QJsonObject u = QJsonDocument::fromJson(other.out).array().at(0).toObject();
        QCOMPARE(u.value(QStringLiteral("tag")).toString(), QStringLiteral("0x2002"));
        QVERIFY(std::abs(u.value(QStringLiteral("mean_diff_m")).toDouble())
                < 4 * u.value(QStringLiteral("std_diff_m")).toDouble() / std::sqrt(u.value(QStringLiteral("pairs")).toDouble()));
    }

    // The whole network recorded by one record as a session folder, one file per module; its
    // anchor's and biased tag's files compare to the bias.
    void sessionRecordOfTheNetwork()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QProcess sim;
        const auto terminals = simtest::startNetwork(
            sim, {"--network", "2", "--rate", "200", "--seed", "5", "--bias-cm", "0x2002:-20", "--duration", "60"}, 3);
        QCOMPARE(terminals.size(), 3);
        const QString folder = m_dir.filePath(QStringLiteral("session"));
        const auto run = runCli({"record", "--port", terminals.at(0).path, "--port", terminals.at(1).path, "--port",
                                 terminals.at(2).path, "--out", folder, "--seconds", "4"});
        sim.terminate();
        sim.waitForFinished(5000);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("rows in 3 files"), run.err.constData());
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString name = sessionFile(terminals.at(i).path);
            QVERIFY2(files.contains(name), qPrintable(files.join(QLatin1Char(' '))));
        }
        const auto compared = runCli({"compare", dir.filePath(sessionFile(terminals.at(0).path)),
                                      dir.filePath(sessionFile(terminals.at(2).path)), "--json"});
        QCOMPARE(compared.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(compared.out).array().at(0).toObject();
        QCOMPARE(o.value(QStringLiteral("tag")).toString(), QStringLiteral("0x2002"));
        const double pairs = o.value(QStringLiteral("pairs")).toDouble();
        QVERIFY(pairs > 250);
        QVERIFY(std::abs(o.value(QStringLiteral("mean_diff_m")).toDouble() + 0.20)
                < 4 * o.value(QStringLiteral("std_diff_m")).toDouble() / std::sqrt(pairs));
    }

    void sessionRecordRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("a port twice") << QStringList{"record", "--port", "/dev/null", "--port", "/dev/null", "--out", "d"}
                                      << "given twice";
        QTest::newRow("to standard output") << QStringList{"record", "--port", "/dev/a", "--port", "/dev/b", "--out", "-"}
                                            << "--out DIR";
    }
    void sessionRecordRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        const auto run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(QString::fromUtf8(run.err).contains(mentions), run.err.constData());
    }

private:
    static QString sessionFile(QString port)
    {
        return QStringLiteral("uwb_position_frames_%1.csv").arg(port.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCliCompare)
#include "tst_clicompare.moc"
