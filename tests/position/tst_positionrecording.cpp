#include "positionpagefixture.h"
#include "position/positionrecorder.h"
#include "position/positionrecordingcontrol.h"
#include "position/sessionrecorder.h"
#include "../support/operationwatchdog.h"
#include "../support/specialfiles.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// Removes one closing line break, so a file with just the header counts as one line and n samples
// give n + 1. Lines are read from disk, so text still in the recorder's buffer does not show here.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Formats in local time, as the first CSV column does, so the expected lines hold in whatever time
// zone the test runs.
QString localStamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The column order is fixed here and again in the expected lines of
// knownSequenceWritesTheseLines(); change them together. Distance and angles appear twice, as the
// raw integer and then as that integer divided by 100.
const char *const kHeader =
    "timestamp,timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,distance_m,"
    "resp_azimuth_x100,resp_azimuth_deg,resp_elevation_x100,resp_elevation_deg,init_azimuth_x100,"
    "init_azimuth_deg,init_elevation_x100,init_elevation_deg,rssi_x100,frame_count,error_code,crc_ok";

// Lets the file size limit make writes fail with EFBIG instead of ending the process.
struct FileSizeLimit {
    rlimit saved{};
    // The signal is ignored before the limit drops, since its default action ends the process.
    // Lowering rlim_cur alone leaves the hard limit as it was, which is what lets the destructor
    // raise the soft limit again. The signal stays ignored afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit for the whole process, so the object should live no longer than the
    // writes that are meant to fail.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};
} // namespace

class TestPositionRecording : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_lastCaption;
    QString m_lastInitialPath;
    QString m_lastFilters;

    // The recorder's writer thread writes every 200 ms; tests of what is still buffered hold it.
    static void holdTimedWrites(PositionPageFixture &page)
    {
        page.controller->findChild<PositionRecorder *>()->setFlushIntervalMs(600000);
    }

    QString startRecording(PositionPageFixture &page, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        page.controller->setSaveFileNameProvider(
            [this, path](QWidget *, const QString &caption, const QString &initial, const QString &filters) {
                m_lastCaption = caption;
                m_lastInitialPath = initial;
                m_lastFilters = filters;
                return path;
            });
        page.recordButton->click();
        return path;
    }

    // Two modules open: the button records a session folder of `name`.
    QVector<uwb::HubModule> openTwoModules(PositionPageFixture &page)
    {
        const QVector<uwb::HubModule> modules{{page.hub.addModule(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0")},
                                              {page.hub.addModule(QStringLiteral("/dev/ttyUSB1")), QStringLiteral("/dev/ttyUSB1")}};
        page.controller->recordingControl()->setModuleLister([modules] { return modules; });
        return modules;
    }

    static void feedModule(PositionPageFixture &page, quint16 module, const uwb::RangingSample &s)
    {
        page.hub.publish(module, s, page.nowMs);
        page.hub.deliverPending();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // With several modules open the button records one file per module into a folder, each of
    // the recording's columns and each with its own module's samples only.
    void severalModulesRecordASessionFolder()
    {
        PositionPageFixture page;
        const QVector<uwb::HubModule> modules = openTwoModules(page);
        const QString folder = startRecording(page, QStringLiteral("session"));
        QCOMPARE(m_lastCaption, QStringLiteral("保存定位会话文件夹"));
        QCOMPARE(m_lastInitialPath, SessionRecorder::defaultFolderName(page.nowMs));
        QVERIFY(page.controller->isRecording());
        QCOMPARE(page.controller->recordingPath(), folder);
        QCOMPARE(page.recordButton->text(), QStringLiteral("停止录制"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("开始录制定位帧：%1").arg(folder));
        feedModule(page, modules.at(0).id, tagSample(0x0b01, 100, 1000));
        feedModule(page, modules.at(1).id, tagSample(0x0b02, 200, 1000));
        feedModule(page, modules.at(1).id, tagSample(0x0b02, 201, 1000));
        feedModule(page, 99, tagSample(0x0b03, 300, 1000)); // a module not recorded
        page.recordButton->click();
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位帧录制已停止"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        const QStringList first = fileLines(folder + QStringLiteral("/uwb_position_frames_ttyUSB0.csv"));
        const QStringList second = fileLines(folder + QStringLiteral("/uwb_position_frames_ttyUSB1.csv"));
        QCOMPARE(first.size(), 2);
        QCOMPARE(second.size(), 3);
        QCOMPARE(first.at(0), QLatin1String(kHeader));
        QCOMPARE(second.at(0), QLatin1String(kHeader));
        QVERIFY(first.at(1).contains(QLatin1String(",0X0B01,")));
        QVERIFY(second.at(2).contains(QLatin1String(",0X0B02,")));

        // One module again: the single file, as ever.
        page.controller->recordingControl()->setModuleLister([modules] { return modules.mid(0, 1); });
        const QString path = startRecording(page, QStringLiteral("single.csv"));
        QCOMPARE(m_lastCaption, QStringLiteral("保存定位帧录制文件"));
        QVERIFY(QFileInfo(path).isFile());
        page.recordButton->click();
    }

    // A folder holding an earlier session is not written over; playback mode and a file that
    // cannot take more end the session as they end a single recording.
    void sessionRefusalsAndStops()
    {
        PositionPageFixture page;
        const QVector<uwb::HubModule> modules = openTwoModules(page);
        const QString folder = startRecording(page, QStringLiteral("taken"));
        page.recordButton->click();
        startRecording(page, QStringLiteral("taken"));
        QVERIFY(!page.controller->isRecording());
        QVERIFY(page.statusBar->currentMessage().startsWith(QStringLiteral("录制文件打开失败：")));
        QVERIFY(page.statusBar->currentMessage().endsWith(QStringLiteral(" exists")));
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));

        startRecording(page, QStringLiteral("playback"));
        QVERIFY(page.controller->isRecording());
        page.controller->setPlaybackMode(true);
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("进入回放模式，定位录制已停止"));
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        page.controller->setPlaybackMode(false);

        const QString full = startRecording(page, QStringLiteral("full"));
        QVERIFY(page.controller->isRecording());
        const qint64 headerSize = QFileInfo(full + QStringLiteral("/uwb_position_frames_ttyUSB0.csv")).size();
        {
            const FileSizeLimit limit(static_cast<rlim_t>(headerSize + 200));
            for (int i = 0; i < 10; ++i)
                feedModule(page, modules.at(0).id, tagSample(0x0b01, 100 + i, 1000));
            page.controller->flushRecordBuffer();
        }
        QTRY_VERIFY(!page.controller->isRecording());
        QVERIFY(page.statusBar->currentMessage().startsWith(QStringLiteral("定位帧录制失败，已自动停止：")));
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        QCOMPARE(fileLines(full + QStringLiteral("/uwb_position_frames_ttyUSB1.csv")).first(), QLatin1String(kHeader));
    }

    void knownSequenceWritesTheseLines()
    {
        PositionPageFixture page;
        const QString path = startRecording(page, QStringLiteral("known.csv"));
        QVERIFY(page.controller->isRecording());
        QCOMPARE(m_lastCaption, QStringLiteral("保存定位帧录制文件"));
        QCOMPARE(m_lastInitialPath,
                 QStringLiteral("uwb_position_frames_%1.csv")
                     .arg(QDateTime::fromMSecsSinceEpoch(page.nowMs).toString(QStringLiteral("yyyyMMdd_HHmmss"))));
        QCOMPARE(m_lastFilters, QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;All Files (*)"));
        QCOMPARE(page.recordButton->text(), QStringLiteral("停止录制"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("开始录制定位帧：%1").arg(path));
        QCOMPARE(fileLines(path), QStringList{QLatin1String(kHeader)}); // header written at once

        const qint64 t0 = page.nowMs;
        uwb::RangingSample a = tagSample(0x0bee, 1234, -4512, uwb::kAngleAbsent);
        a.angleInitAzimuth = 0;
        a.angleInitElevation = -5;
        page.feed(a);

        uwb::RangingSample rejected = tagSample(0x0b01, 500, 100);
        rejected.crcOk = false;
        page.nowMs += 10;
        page.feed(rejected);
        rejected = tagSample(0x0b01, 500, 100);
        rejected.errorCode = 2;
        page.feed(rejected);
        page.feed(tagSample(0x0b01, 0, 100));

        uwb::RangingSample b = tagSample(0x0b01, -7, 17999, 9000);
        b.deviceType = 1;
        b.rssiX100 = 32767;
        b.frameCount = 0;
        page.nowMs = t0 + 1007;
        // The flip changes what the page shows, never what is recorded.
        for (QCheckBox *box : page.controller->mapOverlay()->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("角度翻转"))
                box->setChecked(true);
        page.feed(b);
        QCOMPARE(page.cell(0, 2), QStringLiteral("-179.99°"));

        page.recordButton->click();
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("定位帧录制已停止"));

        const QStringList expected{
            QLatin1String(kHeader),
            localStamp(t0) + QStringLiteral(",%1,0X01,0,0X00A1,0X0BEE,9,1234,12.340,-4512,-45.120,-2147483648,"
                                            "-21474836.480,0,0.000,-5,-0.050,-4530,12,0X0000,1")
                                 .arg(t0),
            localStamp(t0 + 1007) + QStringLiteral(",%1,0X01,1,0X00A1,0X0B01,9,-7,-0.070,17999,179.990,9000,90.000,"
                                                   "0,0.000,0,0.000,32767,0,0X0000,1")
                                        .arg(t0 + 1007)};
        QCOMPARE(fileLines(path), expected);
    }

    void cancelledDialogLeavesThePageIdle()
    {
        PositionPageFixture page;
        // An empty path is how a cancelled dialog reaches the controller. It is not an error, so
        // the status bar stays empty.
        page.controller->setSaveFileNameProvider(
            [](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
        page.recordButton->click();
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        QVERIFY(page.statusBar->currentMessage().isEmpty());
    }

    void openFailureIsReported()
    {
        PositionPageFixture page;
        // The folder in this name does not exist, so opening the file fails.
        startRecording(page, QStringLiteral("no-such-folder/x.csv"));
        QVERIFY(!page.controller->isRecording());
        QVERIFY(page.statusBar->currentMessage().startsWith(QStringLiteral("录制文件打开失败：")));
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
    }

    // A regular file that takes no byte (the file size limit at zero, as on a full disk).
    void headerWriteFailureIsReported()
    {
        PositionPageFixture page;
        {
            // The header is written as soon as the recording starts, so a limit of 0 bytes makes
            // that first write fail. The inner block lifts the limit before the checks run.
            const FileSizeLimit limit(0);
            startRecording(page, QStringLiteral("full.csv"));
        }
        QVERIFY(!page.controller->isRecording());
        QVERIFY2(page.statusBar->currentMessage().startsWith(QStringLiteral("录制文件写入失败：")),
                 qPrintable(page.statusBar->currentMessage()));
    }

    // A device or FIFO at the chosen name is refused before anything is written to it.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // An absolute path is used as it stands; the names in the next two rows are the kinds
        // handed to makeSpecialEntry().
        QTest::newRow("device") << QStringLiteral("/dev/full") << QStringLiteral("not a regular file: character device");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("not a regular file: FIFO");
        QTest::newRow("folder") << QStringLiteral("directory") << QStringLiteral("not a regular file: directory");
    }
    void specialFilesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        PositionPageFixture page;
        // Hides the member of the same name, so each row creates its entry in a fresh folder.
        QTemporaryDir dir;
        if (!path.startsWith(QLatin1Char('/')))
            path = testsupport::makeSpecialEntry(path, dir.filePath(QStringLiteral("entry")));
        if (path.isEmpty() || !QFile::exists(path))
            QSKIP("this system cannot make the entry");
        page.controller->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
        // Opening a FIFO can block until something opens its other end. The watchdog covers the
        // click with a limit of 10000 and is given the path, so a blocked open is caught as a
        // failure.
        testsupport::OperationWatchdog watchdog(10000, {path});
        page.recordButton->click();
        QVERIFY(watchdog.finish());
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("录制文件打开失败：%1").arg(reason));
    }

    void stopByTheButtonKeepsBufferedLines()
    {
        PositionPageFixture page;
        holdTimedWrites(page);
        const QString path = startRecording(page, QStringLiteral("button.csv"));
        for (int i = 0; i < 50; ++i) {
            page.nowMs += 1;
            page.feed(tagSample(0x0b01, 100 + i, 1000));
        }
        QCOMPARE(fileLines(path).size(), 1); // still buffered: no disk write per sample
        page.recordButton->click();
        QCOMPARE(fileLines(path).size(), 51);
    }

    void destroyingTheControllerWhileRecordingKeepsEveryLine()
    {
        auto page = std::make_unique<PositionPageFixture>();
        holdTimedWrites(*page);
        const QString path = startRecording(*page, QStringLiteral("destroyed.csv"));
        for (int i = 0; i < 30; ++i) {
            page->nowMs += 1;
            page->feed(tagSample(0x0b01, 100 + i, 1000));
        }
        QCOMPARE(fileLines(path).size(), 1);
        const qint64 lastMs = page->nowMs;
        delete page->controller;
        page->controller = nullptr;
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 31);
        QVERIFY(lines.last().contains(QStringLiteral(",%1,").arg(lastMs)));
    }

    void destroyingTheWholePageWhileRecordingKeepsEveryLine()
    {
        // As when the main window closes: the widgets go first, then the controller.
        auto page = std::make_unique<PositionPageFixture>();
        const QString path = startRecording(*page, QStringLiteral("window.csv"));
        for (int i = 0; i < 12; ++i)
            page->feed(tagSample(0x0b01, 100 + i, 1000));
        page.reset();
        QCOMPARE(fileLines(path).size(), 13);
    }

    void flushTimerWritesWhileRecording()
    {
        PositionPageFixture page;
        const QString path = startRecording(page, QStringLiteral("timer.csv"));
        page.feed(tagSample(0x0b01, 100, 1000));
        page.feed(tagSample(0x0b01, 101, 1000));
        // Waits in the event loop, where the flush timer can fire: the header and two samples make
        // 3 lines while the recording goes on.
        QTRY_COMPARE(fileLines(path).size(), 3);
        QVERIFY(page.controller->isRecording());
    }

    void largeBufferFlushesEarly()
    {
        PositionPageFixture page;
        // No timed write comes in between: only the buffer's size makes the writer write.
        holdTimedWrites(page);
        const QString path = startRecording(page, QStringLiteral("early.csv"));
        auto *recorder = page.controller->findChild<PositionRecorder *>();
        int fed = 0;
        while (recorder->bufferedCharacters() <= 65535 && QFileInfo(path).size() < 1000 && fed < 2000) {
            page.feed(tagSample(0x0b01, 100 + fed, 1000));
            ++fed;
        }
        // One line is about 140 characters; more than 65535 buffered characters force a write,
        // which the writer thread makes at once.
        QVERIFY(fed > 400);
        QVERIFY(fed < 600);
        QTRY_VERIFY(QFileInfo(path).size() >= 1000);
        page.recordButton->click();
        QCOMPARE(fileLines(path).size(), fed + 1);
    }

    void playbackFramesAreNeverRecorded()
    {
        PositionPageFixture page;
        const QString path = startRecording(page, QStringLiteral("playbackframes.csv"));
        // Replayed while a recording is running, with a time of its own; the file must still hold
        // nothing but the header after the stop.
        page.feedPlayback(tagSample(0x0b01, 100, 1000), 123456);
        page.recordButton->click();
        QCOMPARE(fileLines(path).size(), 1);
    }

    void enteringPlaybackModeStopsTheRecording()
    {
        PositionPageFixture page;
        const QString path = startRecording(page, QStringLiteral("playback.csv"));
        page.feed(tagSample(0x0b01, 100, 1000));
        page.feed(tagSample(0x0b01, 101, 1000));
        // The switch stops the recording by itself: both buffered lines reach the file, the path
        // is cleared, and the message differs from that of a stop by the button.
        page.controller->setPlaybackMode(true);
        QVERIFY(!page.controller->isRecording());
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("进入回放模式，定位录制已停止"));
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        QVERIFY(!page.recordButton->isEnabled());
        QCOMPARE(page.runState->text(), QStringLiteral("回放就绪"));
        QCOMPARE(fileLines(path).size(), 3);
        QVERIFY(page.controller->recordingPath().isEmpty());
    }

    void writeFailureStopsWithItsMessage()
    {
        PositionPageFixture page;
        const QString path = startRecording(page, QStringLiteral("full.csv"));
        QVERIFY(page.controller->isRecording());
        const qint64 headerSize = QFileInfo(path).size();
        {
            // Leaves room for 200 bytes after the header: one line of about 140 fits, ten do not.
            // The lines wait in the buffer, so the explicit flush is where the write meets the
            // limit.
            const FileSizeLimit limit(static_cast<rlim_t>(headerSize + 200));
            for (int i = 0; i < 10; ++i)
                page.feed(tagSample(0x0b01, 100 + i, 1000));
            page.controller->flushRecordBuffer();
        }
        QVERIFY(!page.controller->isRecording());
        QVERIFY(page.statusBar->currentMessage().startsWith(QStringLiteral("定位帧录制失败，已自动停止：")));
        // A message longer than its prefix means that a reason follows it.
        QVERIFY(page.statusBar->currentMessage().size() > QStringLiteral("定位帧录制失败，已自动停止：").size());
        QCOMPARE(page.recordButton->text(), QStringLiteral("录制定位帧"));
        // Checks the first line alone, because the failed write may have left part of the samples
        // behind it.
        QCOMPARE(fileLines(path).first(), QLatin1String(kHeader)); // what was written stays
        // Samples after the stop are not buffered any more.
        page.feed(tagSample(0x0b01, 100, 1000));
        QCOMPARE(page.controller->findChild<PositionRecorder *>()->bufferedCharacters(), 0);
    }
};

// Creates a QApplication, which the page's widgets need.
QTEST_MAIN(TestPositionRecording)
#include "tst_positionrecording.moc"
