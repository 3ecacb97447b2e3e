// The ranging figures of a recording file: the loader's rows through the statistics' sample rule,
// and the loader's messages when the file cannot be read.

#include "cli/recordingstats.h"
#include "../support/statsrecording.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace uwb;

class TestRecordingStats : public QObject
{
    Q_OBJECT

private slots:
    void fromRecording();
    void fromRecordingErrors_data();
    void fromRecordingErrors();
    void goldenFigures_data();
    void goldenFigures();
};

void TestRecordingStats::fromRecording()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Rows out of time order, a bad CRC, an error code, a zero distance, an unreadable row and
    // an absent angle: only three samples of one pair and one of another count.
    file.write("timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,"
               "resp_azimuth_x100,resp_elevation_x100,init_azimuth_x100,init_elevation_x100,"
               "rssi_x100,frame_count,error_code,crc_ok\n"
               "1003,0X01,0,0X00A1,0X0B01,9,240,1500,0,0,0,0,3,0X0000,1\n"
               "1001,0X01,0,0X00A1,0X0B01,9,200,1000,0,0,0,0,1,0X0000,1\n"
               "1002,0X01,0,0X00A1,0X0B01,9,220,-2147483648,0,0,0,0,2,0X0000,1\n"
               "1004,0X01,0,0X00A1,0X0B01,9,999,1000,0,0,0,0,4,0X0000,0\n"
               "1005,0X01,0,0X00A1,0X0B01,9,999,1000,0,0,0,0,5,0X0001,1\n"
               "1006,0X01,0,0X00A1,0X0B01,9,0,1000,0,0,0,0,6,0X0000,1\n"
               "1007,0X01,0,0X00A1,0X0B01,9,oops,1000,0,0,0,0,7,0X0000,1\n"
               "1008,0X01,1,0X0B02,0X00A1,9,300,0,0,0,0,0,8,0X0000,1\n");
    // The loader opens the file by its path, so the buffered rows must be on disk first.
    file.close();
    StatsReferences refs;
    // Only the distance gets a reference, 2 m; the angle rows therefore end in blank bias and rmse
    // cells.
    refs[StatsDistance] = 2.0;
    const RecordingStats stats = statsFromRecording(path, refs);
    QVERIFY2(stats.ok, qPrintable(stats.errorText));
    // Of the eight data rows, the one with "oops" cannot be read and is skipped. The bad CRC, the
    // error code and the zero distance are loaded but not counted, which leaves 7 - 3 = 4 samples.
    QCOMPARE(stats.loadedRows, qint64(7));
    QCOMPARE(stats.skippedRows, qint64(1));
    QCOMPARE(stats.countedSamples, qint64(4));
    const QStringList lines = statsCsv(stats.rows).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(1), QStringLiteral("0x00A1,0x0B01,distance_m,3,2.2000,0.2000,2.0000,2.4000,2.2000,2.3800,"
                                         "0.2000,0.2582"));
    // The row with the absent angle, -2147483648, counts for the distance but not here, which
    // leaves 10 and 15 degrees: p95 is 10 + 0.95 * 5 = 14.75.
    QCOMPARE(lines.at(2), QStringLiteral("0x00A1,0x0B01,resp_azimuth_deg,2,12.5000,3.5355,10.0000,15.0000,"
                                         "12.5000,14.7500,,"));
    // Each pair takes five lines, so the second starts at index 6. Its row has device type 1, so
    // the peer 0x00A1 is the anchor again.
    QCOMPARE(lines.at(6), QStringLiteral("0x00A1,0x0B02,distance_m,1,3.0000,,3.0000,3.0000,3.0000,3.0000,"
                                         "1.0000,1.0000"));
    QCOMPARE(lines.at(7), QStringLiteral("0x00A1,0x0B02,resp_azimuth_deg,0,,,,,,,,"));
}

void TestRecordingStats::fromRecordingErrors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("No such file");
    QTest::newRow("empty file") << QByteArray("\n") << QString();
    QTest::newRow("no usable rows") << QByteArray("timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,"
                                                  "distance_cm,resp_azimuth_x100,resp_elevation_x100,"
                                                  "init_azimuth_x100,init_elevation_x100,rssi_x100,"
                                                  "frame_count,crc_ok\n1,x,,,,,,,,,,,,\n")
                                    << QStringLiteral("no readable ranging rows");
    QTest::newRow("missing columns") << QByteArray("timestamp_ms,cmd\n1,1\n") << QStringLiteral("missing columns: ");
}

void TestRecordingStats::fromRecordingErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, errorStart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.csv"));
    // With no content the file is not created at all, which is the case of the missing file.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const RecordingStats stats = statsFromRecording(path);
    QVERIFY(!stats.ok);
    QVERIFY(!stats.errorText.isEmpty());
    QVERIFY2(stats.errorText.startsWith(errorStart), qPrintable(stats.errorText));
    // A failed load must not hand out partial figures.
    QVERIFY(stats.rows.isEmpty());
}

void TestRecordingStats::goldenFigures_data()
{
    // Figures of generated recordings as the statistics gave them when every value was held in
    // memory and sorted: the figures must not move by a digit.
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<double>("referenceM"); // NaN: none
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("golden");
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("small") << quint64(4) << qint64(200) << kNone << false << QStringLiteral("small.csv");
    QTest::newRow("plain") << quint64(1) << qint64(40000) << kNone << false << QStringLiteral("plain.csv");
    QTest::newRow("reference") << quint64(2) << qint64(40000) << 3.0 << false << QStringLiteral("reference.csv");
    QTest::newRow("json") << quint64(3) << qint64(5000) << 2.31 << true << QStringLiteral("reference.json");
}

void TestRecordingStats::goldenFigures()
{
    QFETCH(quint64, seed);
    QFETCH(qint64, rows);
    QFETCH(double, referenceM);
    QFETCH(bool, json);
    QFETCH(QString, golden);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(testrecording::StatsRecording(seed).write(file, rows));
    file.close();
    StatsReferences refs;
    if (!std::isnan(referenceM))
        refs[StatsDistance] = referenceM;
    const RecordingStats stats = statsFromRecording(path, refs);
    QVERIFY2(stats.ok, qPrintable(stats.errorText));
    const QByteArray actual = json ? statsJson(stats.rows) : statsCsv(stats.rows).toUtf8();
    // Set to a folder, the figures are written there to be taken as the new expectation.
    const QString out = qEnvironmentVariable("KAVRELO_GOLDEN_OUT");
    if (!out.isEmpty()) {
        QFile keep(QDir(out).filePath(golden));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write(actual);
    }
    QFile expected(QStringLiteral(KAVRELO_GOLDEN_DIR "/") + golden);
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
    QCOMPARE(actual, expected.readAll());
}

QTEST_GUILESS_MAIN(TestRecordingStats)
#include "tst_recordingstats.moc"
