// The recording loader: files in, frames, skipped rows or the error text out; every file is read
// both through the plain-ASCII fast path and through the general CSV path, with the same result.

#include "playback/recordingloader.h"
#include "position/positioncore.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using uwb::PlaybackFrame;

namespace {

// Taken from the recorder's own function, so a change of its columns reaches these tests too. It
// carries no line end; each use adds one, unlike kShortHeader, which already ends in a newline.
const QByteArray kHeader = uwb::recordHeaderLine().toUtf8();

// Mixes positive, negative and absent angles so that a round trip through the recorder's line
// covers each of them. errorCode keeps its default.
uwb::RangingSample sample(int distanceCm, quint16 peerMac = 0x0b01, qint32 respAzimuth = 1000)
{
    uwb::RangingSample s;
    s.cmd = 0x01;
    s.deviceType = 1;
    s.myMac = 0x00a1;
    s.peerMac = peerMac;
    s.preambleIndex = 9;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = respAzimuth;
    s.angleRespElevation = -200;
    s.angleInitAzimuth = uwb::kAngleAbsent;
    s.angleInitElevation = 0;
    s.rssiX100 = -4530;
    s.frameCount = 200;
    s.crcOk = true;
    return s;
}

// recordLine returns the row without a line end. Tests that need CR LF or a cut last line call it
// directly instead of this helper.
QByteArray recorded(const uwb::RangingSample &s, qint64 t)
{
    return uwb::recordLine(s, t).toUtf8() + '\n';
}

// time, cmd, device type, my/peer MAC, preamble, distance, four angles, RSSI, frame count, error, CRC.
QString describe(const uwb::RangingSample &s, qint64 t)
{
    // MACs are printed in decimal, so 0xA1 and 0x0B01 appear as 161 and 2817 in the expected
    // texts. Comparing one text per frame shows the whole frame when a single field differs.
    return QStringLiteral("%1 %2 %3 %4/%5 %6 d=%7 a=%8,%9,%10,%11 r=%12 fc=%13 e=%14 crc=%15")
        .arg(t)
        .arg(s.cmd)
        .arg(s.deviceType)
        .arg(s.myMac)
        .arg(s.peerMac)
        .arg(s.preambleIndex)
        .arg(s.distanceCm)
        .arg(s.angleRespAzimuth)
        .arg(s.angleRespElevation)
        .arg(s.angleInitAzimuth)
        .arg(s.angleInitElevation)
        .arg(s.rssiX100)
        .arg(s.frameCount)
        .arg(s.errorCode)
        .arg(int(s.crcOk));
}

// relMs is not part of the text; files() checks it separately against the first frame.
QString describe(const PlaybackFrame &f)
{
    return describe(f.sample, f.timeMs);
}

// A minimal hand-made header and a row for it: time in ms, distance and azimuth in the given forms.
const QByteArray kShortHeader =
    "timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,resp_azimuth_x100,"
    "resp_elevation_x100,init_azimuth_x100,init_elevation_x100,rssi_x100,frame_count,crc_ok\n";
// The arguments are raw cell text, not numbers, so a test can pass values that must be refused,
// such as "1.5m" or "08". The 14 fields follow the order of kShortHeader.
QByteArray shortRow(const QByteArray &t, const QByteArray &distance = "150", const QByteArray &myMac = "0xA1",
                    const QByteArray &crc = "1")
{
    return t + ",1,0," + myMac + ",0x0B01,9," + distance + ",1000,0,0,0,-4530,7," + crc + "\n";
}
// The text describe() gives for a shortRow with the same defaults, so the two have to change
// together. The peer MAC 0x0B01 is 2817, and e=0 because the short header has no error_code
// column.
QString shortFrame(qint64 t, int distance = 150, int myMac = 0xa1)
{
    return QStringLiteral("%1 1 0 %2/2817 9 d=%3 a=1000,0,0,0 r=-4530 fc=7 e=0 crc=1").arg(t).arg(myMac).arg(distance);
}

// Converts in the machine's local time zone, as the loader must for text times, so the expected
// values hold in whatever zone the test runs.
qint64 localMs(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toMSecsSinceEpoch();
}

// With generalOnly set, the general CSV path is forced; otherwise the loader may take its fast
// path for the same bytes.
uwb::RecordingParse parseBytes(const QByteArray &bytes, bool generalOnly)
{
    uwb::LoadOptions options;
    options.generalPathOnly = generalOnly;
    return uwb::parseRecordingBytes(bytes, options);
}

} // namespace

class TestRecordingLoader : public QObject
{
    Q_OBJECT

private slots:
    void files_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("frames"); // in replay order
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("error");

        const qint64 t0 = 1714560000250;
        const uwb::RangingSample a = sample(1234);
        const uwb::RangingSample b = sample(-5, 0xffff, uwb::kAngleAbsent);
        QTest::newRow("recorder file: same values, hex columns read back")
            << kHeader + '\n' + recorded(a, t0) + recorded(b, t0 + 7)
            << QStringList{describe(a, t0), describe(b, t0 + 7)} << qint64(0) << QString();

        QTest::newRow("byte-order mark, CR LF, capital names")
            << QByteArray("\xEF\xBB\xBF") + kHeader.toUpper() + "\r\n" + uwb::recordLine(a, t0).toUtf8() + "\r\n"
            << QStringList{describe(a, t0)} << qint64(0) << QString();

        QTest::newRow("columns reordered, an extra one, quoted fields, spaces")
            << QByteArray("note,crc_ok,frame_count,rssi_x100,init_elevation_x100,init_azimuth_x100,"
                          "resp_elevation_x100,resp_azimuth_x100,distance_cm,preamble_index,peer_mac,my_mac,"
                          "device_type,cmd,timestamp_ms\n"
                          "\"a, \"\"quoted\"\" note\", 1 ,7,-4530,0,0,0,1000,\"150\",9,0x0B01,0xA1,0,1, 500 \n")
            << QStringList{shortFrame(500)} << qint64(0) << QString();

        QTest::newRow("degrees and metres, rounded half away from zero")
            << QByteArray("timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_m,resp_azimuth_deg,"
                          "resp_elevation_deg,init_azimuth_deg,init_elevation_deg,rssi_x100,frame_count,crc_ok\n"
                          "10,1,0,0xA1,0x0B01,9,1.005,12.345,-12.345,0.005,-21474836.480,-4530,7,1\n")
            << QStringList{QStringLiteral("10 1 0 161/2817 9 d=101 a=1235,-1235,1,-2147483648 r=-4530 fc=7 e=0 crc=1")}
            << qint64(0) << QString();

        QTest::newRow("text time in local time; a plain integer there is ms")
            << QByteArray("timestamp,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,resp_azimuth_x100,"
                          "resp_elevation_x100,init_azimuth_x100,init_elevation_x100,rssi_x100,frame_count,crc_ok\n")
                   + shortRow("2024-05-01 12:00:00.250") + shortRow("2024-05-01T12:00:01.500")
                   + shortRow(QByteArray::number(localMs("2024-05-01 12:00:02.000"))) + shortRow("yesterday")
            << QStringList{shortFrame(localMs("2024-05-01 12:00:00.250")),
                           shortFrame(localMs("2024-05-01 12:00:01.500")),
                           shortFrame(localMs("2024-05-01 12:00:02.000"))}
            << qint64(1) << QString();

        QTest::newRow("timestamp_ms wins over a bad text time")
            << QByteArray("timestamp,") + kShortHeader + "garbage," + shortRow("42")
            << QStringList{shortFrame(42)} << qint64(0) << QString();

        QTest::newRow("rows out of range or unreadable are skipped and counted")
            << kShortHeader + shortRow("1") + shortRow("2", "150", "70000") + shortRow("3", "150", "0xA1", "2")
                   + shortRow("4", "1.5m") + shortRow("5", "150", "08") + "6,1,0,0xA1\n" + shortRow("7", "-0x10", "010")
            << QStringList{shortFrame(1), shortFrame(7, -16, 8)} << qint64(5) << QString();

        QTest::newRow("sorted by time, equal times keep file order, blank lines ignored")
            << kShortHeader + shortRow("300", "3") + "\n   \n" + shortRow("100", "1") + shortRow("300", "4")
                   + shortRow("200", "2")
            << QStringList{shortFrame(100, 1), shortFrame(200, 2), shortFrame(300, 3), shortFrame(300, 4)}
            << qint64(0) << QString();

        QTest::newRow("last line cut short is skipped and counted")
            << kHeader + '\n' + recorded(a, t0) + uwb::recordLine(a, t0 + 1).left(60).toUtf8()
            << QStringList{describe(a, t0)} << qint64(1) << QString();
        QTest::newRow("complete last line without its line end is read")
            << kHeader + '\n' + recorded(a, t0) + uwb::recordLine(b, t0 + 1).toUtf8()
            << QStringList{describe(a, t0), describe(b, t0 + 1)} << qint64(0) << QString();

        QTest::newRow("error_code optional; repeated name, the last counts")
            << QByteArray("distance_cm,") + kShortHeader.trimmed() + ",error_code\n" + "999,"
                   + shortRow("5").trimmed() + ",0X0003\n"
            << QStringList{QStringLiteral("5 1 0 161/2817 9 d=150 a=1000,0,0,0 r=-4530 fc=7 e=3 crc=1")} << qint64(0)
            << QString();

        QTest::newRow("preferred column unreadable: row skipped, other form not used")
            << QByteArray("distance_m,") + kShortHeader + "1.5," + shortRow("5", "x")
            << QStringList{} << qint64(0) << QStringLiteral("文件中没有可用的定位帧。");

        QTest::newRow("non-ASCII text in an extra column")
            << QByteArray("备注,") + kShortHeader + "测试 ," + shortRow("8")
            << QStringList{shortFrame(8)} << qint64(0) << QString();

        QTest::newRow("header only") << kHeader + '\n' << QStringList{} << qint64(0)
                                     << QStringLiteral("文件中没有可用的定位帧。");
        QTest::newRow("empty file") << QByteArray() << QStringList{} << qint64(0) << QStringLiteral("文件为空。");
        QTest::newRow("missing device_type and both distances")
            << QByteArray("timestamp_ms,cmd,my_mac,peer_mac,preamble_index,resp_azimuth_x100,resp_elevation_deg,"
                          "init_azimuth_x100,init_elevation_x100,rssi_x100,frame_count,crc_ok\n")
                   + shortRow("1")
            << QStringList{} << qint64(0) << QStringLiteral("缺少必需列：device_type, distance_cm/distance_m");
        QTest::newRow("every missing entry, in order")
            << QByteArray("x\n1\n") << QStringList{} << qint64(0)
            << QStringLiteral("缺少必需列：cmd, device_type, my_mac, peer_mac, preamble_index, rssi_x100, frame_count, "
                              "crc_ok, timestamp/timestamp_ms, distance_cm/distance_m, "
                              "resp_azimuth_x100/resp_azimuth_deg, resp_elevation_x100/resp_elevation_deg, "
                              "init_azimuth_x100/init_azimuth_deg, init_elevation_x100/init_elevation_deg");
    }
    void files()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, frames);
        QFETCH(qint64, skipped);
        QFETCH(QString, error);

        for (const bool generalOnly : {false, true}) {
            const uwb::RecordingParse r = parseBytes(file, generalOnly);
            QCOMPARE(r.errorText, error);
            QCOMPARE(r.ok, error.isEmpty());
            QStringList got;
            for (const PlaybackFrame &f : r.frames)
                got << describe(f);
            QCOMPARE(got, frames);
            QCOMPARE(r.skippedRows, skipped);
            if (r.ok) {
                QCOMPARE(r.frames.first().relMs, 0);
                for (const PlaybackFrame &f : r.frames)
                    QCOMPARE(f.relMs, f.timeMs - r.frames.first().timeMs);
                QCOMPARE(r.durationMs(), r.frames.last().relMs);
            }
            // Streamed, the same rows arrive in file order and none is kept.
            QBuffer device;
            device.setData(file);
            QVERIFY(device.open(QIODevice::ReadOnly));
            QList<PlaybackFrame> streamed;
            uwb::LoadOptions options;
            options.generalPathOnly = generalOnly;
            const uwb::RecordingStream stream = uwb::streamRecording(
                device, [&streamed](const PlaybackFrame &f) { streamed.append(f); }, options);
            QCOMPARE(stream.errorText, error);
            QCOMPARE(stream.ok, error.isEmpty());
            std::stable_sort(streamed.begin(), streamed.end(),
                             [](const PlaybackFrame &a, const PlaybackFrame &b) { return a.timeMs < b.timeMs; });
            QStringList streamedText;
            for (const PlaybackFrame &f : std::as_const(streamed))
                streamedText << describe(f);
            QCOMPARE(streamedText, frames);
            QCOMPARE(stream.rows, qint64(frames.size()));
            if (stream.ok)
                QCOMPARE(stream.skippedRows, skipped);
        }
    }

    void cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("decimal") << "42" << true << qint64(42);
        QTest::newRow("negative, trimmed") << " -42 " << true << qint64(-42);
        QTest::newRow("hex upper") << "0X00A1" << true << qint64(0xa1);
        QTest::newRow("negative hex") << "-0x10" << true << qint64(-16);
        // A leading 0 selects octal: 017 is 1 * 8 + 7 = 15. This is also why "09" is refused
        // instead of being read as 9.
        QTest::newRow("octal") << "017" << true << qint64(15);
        QTest::newRow("zero") << "0" << true << qint64(0);
        QTest::newRow("bad octal") << "09" << false << qint64(0);
        QTest::newRow("prefix only") << "0x" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("double sign") << "--1" << false << qint64(0);
        QTest::newRow("int64 max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        // The magnitude is one more than the qint64 maximum, so reading it as a positive qint64
        // and negating it afterwards would refuse a valid value.
        QTest::newRow("int64 min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("above int64") << "9223372036854775808" << false << qint64(0);
        // This is 2 to the power of 64; an unchecked 64-bit accumulator would wrap to 0 and accept
        // it.
        QTest::newRow("above uint64") << "0x10000000000000000" << false << qint64(0);
        QTest::newRow("decimal point") << "1.0" << false << qint64(0);
    }
    void cells()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        qint64 got = 0;
        QCOMPARE(uwb::parseIntegerCell(text, &got), ok);
        // The output is compared only on success, so the tests set no rule for what it holds after
        // a refusal.
        if (ok)
            QCOMPARE(got, value);
    }

    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("x100");
        QTest::newRow("12.345") << "12.345" << true << 1235;
        QTest::newRow("-12.345") << "-12.345" << true << -1235;
        // The nearest double to 1.005 lies slightly below it, so multiplying by 100 and rounding
        // would give 100. The result has to follow the decimal digits as written.
        QTest::newRow("1.005 (not 100 as in binary)") << "1.005" << true << 101;
        QTest::newRow("12.344") << "12.344" << true << 1234;
        QTest::newRow("exponent") << "1.2345e1" << true << 1235;
        QTest::newRow("small exponent") << "5e-3" << true << 1;
        QTest::newRow("integer") << "7" << true << 700;
        QTest::newRow("int32 min") << "-21474836.48" << true << std::numeric_limits<qint32>::min();
        // The scaled value 2147483648 is one above the int32 maximum, while its negative in the
        // row before is exactly the minimum and passes.
        QTest::newRow("beyond int32") << "21474836.48" << false << 0;
        QTest::newRow("huge exponent") << "1e400" << false << 0;
        QTest::newRow("not a number") << "nan" << false << 0;
        QTest::newRow("infinite") << "inf" << false << 0;
        QTest::newRow("trailing text") << "1.5m" << false << 0;
    }
    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, x100);
        qint32 got = 0;
        QCOMPARE(uwb::parseDecimalX100(text, &got), ok);
        if (ok)
            QCOMPARE(got, x100);
    }

    void splitCsvLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // An empty line yields one empty field, not an empty list.
        QTest::newRow("empty") << "" << QStringList{QString()};
        // The comma at the end opens a third, empty field; losing it would make a row look one
        // column short.
        QTest::newRow("trimmed") << " a , b ," << QStringList{"a", "b", ""};
        QTest::newRow("quoted comma and quote") << "\"x,\"\"y\"\"\",z" << QStringList{"x,\"y\"", "z"};
    }
    void splitCsvLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(uwb::splitCsvLine(line), fields);
    }

    // Lines cross the reader's 1 MiB blocks; none may be lost or split.
    void largeFileAcrossBlocks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.csv"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kHeader + '\n');
        const int rows = 30000;
        // Three rows in a row share each millisecond, so the distance check below also fails if
        // sorting reorders equal times.
        for (int i = 0; i < rows; ++i)
            out.write(recorded(sample(100 + i, quint16(i % 8)), 1714560000000 + i / 3));
        // Closing flushes the buffered rows, so the size check and the loader both see the whole
        // file.
        out.close();
        // Guards the test itself: above 3 MiB the rows are sure to cross several block boundaries.
        QVERIFY(out.size() > 3 * (1 << 20));

        qint64 lastProgress = 0;
        uwb::LoadOptions options;
        // Returning false would cancel the load, so a total that is not positive fails the test.
        // The last value reported has to be the full file size.
        options.progress = [&lastProgress](qint64 done, qint64 total) {
            lastProgress = done;
            return total > 0;
        };
        const uwb::RecordingParse r = uwb::parseRecording(path, options);
        QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(r.skippedRows, 0);
        QCOMPARE(r.frames.size(), rows);
        for (int i = 0; i < rows; ++i)
            QCOMPARE(r.frames.at(i).sample.distanceCm, 100 + i);
        // The last row is at 29999 / 3 = 9999 ms in integer division, the same division that made
        // the times.
        QCOMPARE(r.durationMs(), (rows - 1) / 3);
        QCOMPARE(lastProgress, QFileInfo(path).size());
    }

    void cancelledLoad()
    {
        QBuffer buffer;
        buffer.setData(kHeader + '\n' + recorded(sample(100), 1));
        buffer.open(QIODevice::ReadOnly);
        uwb::LoadOptions options;
        // The buffer holds a valid row, so only the refusal from progress can end this load. It
        // must be asked even for a file this small, and the result carries no frames, not a
        // partial list.
        options.progress = [](qint64, qint64) { return false; };
        const uwb::RecordingParse r = uwb::parseRecording(buffer, options);
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        QVERIFY(r.frames.isEmpty());
    }

    void missingFile()
    {
        const uwb::RecordingParse r = uwb::parseRecording(QStringLiteral("/nonexistent/dir/x.csv"));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorText.startsWith(QStringLiteral("文件打开失败：")), qPrintable(r.errorText));
        // The system's reason has to follow the prefix; its wording differs between platforms, so
        // only its presence is checked.
        QVERIFY(r.errorText.size() > QStringLiteral("文件打开失败：").size());
    }
};

QTEST_MAIN(TestRecordingLoader)
#include "tst_recordingloader.moc"
