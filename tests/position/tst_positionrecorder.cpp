// The recording writer on real full disks: the file keeps whole rows only and loads back with
// every row, and the stop says why rows were lost and how many the file holds, never that the
// recording stopped normally.

#include "playback/recordingloader.h"
#include "position/positionrecorder.h"
#include "../support/fulldiskcase.h"
#include "../support/rangingsamples.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using testsupport::FullDiskCase;

namespace {

constexpr int kSamples = 400; // about 60 KB of rows, far more than the room

using testsupport::fileBytes;

} // namespace

class TestPositionRecorder : public QObject
{
    Q_OBJECT

private slots:
    void aFullDiskLeavesWholeRowsAndSaysSo_data()
    {
        testsupport::addFullDiskColumns();
        QTest::addColumn<bool>("atStop"); // the failing write is the last one, at the stop
        for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows()) {
            testsupport::addFullDiskRow(row, QByteArray(row.name) + ", while recording") << false;
            testsupport::addFullDiskRow(row, QByteArray(row.name) + ", at the stop") << true;
        }
    }

    void aFullDiskLeavesWholeRowsAndSaysSo()
    {
        FULL_DISK_CASE(disk);
        QFETCH(bool, atStop);
        const QString path = disk.filePath(QStringLiteral("rec.csv"));
        // "<last status>\n<rows in file>\n<stop result>\n<still recording>"
        const QByteArray result = disk.run([&] {
            PositionRecorder recorder;
            QSignalSpy status(&recorder, &PositionRecorder::statusMessage);
            recorder.start(path);
            const bool started = recorder.isRecording();
            if (started) {
                for (int i = 0; i < kSamples; ++i) {
                    const uwb::RangingSample s = testsamples::sample(0, 0x00a1, quint16(0x2000 + i % 5), 100 + i);
                    recorder.appendRecordLine(s, 1700000000000 + i * 10);
                    if (!atStop && i == kSamples / 2)
                        recorder.flushRecordBuffer();
                }
            }
            const bool stopped = started && recorder.stopRecording(QStringLiteral("定位帧录制已停止"));
            const QString last = status.isEmpty() ? QString() : status.constLast().at(0).toString();
            return (last + QLatin1Char('\n') + QString::number(recorder.rowsInFile()) + QLatin1Char('\n')
                    + QString::number(stopped) + QLatin1Char('\n') + QString::number(recorder.isRecording()))
                .toUtf8();
        });
        const QStringList parts = QString::fromUtf8(result).split(QLatin1Char('\n'));
        QCOMPARE(parts.size(), 4);
        const QString &last = parts.at(0);
        QCOMPARE(parts.at(3), QStringLiteral("0"));
        if (testsupport::nothingFits(room)) {
            // Not even the header fitted: the recording never started.
            QCOMPARE(last, QStringLiteral("录制文件写入失败：%1").arg(disk.expectedReason()));
            return;
        }
        const qint64 rows = parts.at(1).toLongLong();
        QCOMPARE(parts.at(2), QStringLiteral("0"));
        QVERIFY2(last.contains(disk.expectedReason()), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("文件保留 %1 行").arg(rows)), qPrintable(last));
        QVERIFY(last != QStringLiteral("定位帧录制已停止"));
        QVERIFY(rows > 0 && rows < kSamples);

        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.endsWith('\n'));
        QCOMPARE(bytes.count('\n'), rows + 1);
        const uwb::RecordingParse parsed = uwb::parseRecording(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.errorText));
        QCOMPARE(parsed.skippedRows, 0);
        QCOMPARE(parsed.frames.size(), rows);
        // The rows kept are the first ones, each exactly as the recorder formats it.
        for (qsizetype i = 0; i < parsed.frames.size(); ++i)
            QCOMPARE(parsed.frames.at(i).sample.distanceCm, 100 + qint32(i));
    }

    void aRecordingWithRoomStopsNormally()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.csv"));
        PositionRecorder recorder;
        QSignalSpy status(&recorder, &PositionRecorder::statusMessage);
        recorder.start(path);
        QVERIFY(recorder.isRecording());
        recorder.appendRecordLine(testsamples::sample(0, 0x00a1, 0x2001, 150), 1700000000000);
        QVERIFY(recorder.stopRecording(QStringLiteral("定位帧录制已停止")));
        QCOMPARE(status.constLast().at(0).toString(), QStringLiteral("定位帧录制已停止"));
        QCOMPARE(recorder.rowsInFile(), 1);
        QCOMPARE(fileBytes(path),
                 (uwb::recordHeaderLine() + QLatin1Char('\n')
                  + uwb::recordLine(testsamples::sample(0, 0x00a1, 0x2001, 150), 1700000000000) + QLatin1Char('\n'))
                     .toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestPositionRecorder)
#include "tst_positionrecorder.moc"
