// The whole main window against the real module simulator on its pseudo-terminal: a live
// stream reaching the position, curve and struct debug pages, and a recording of it that
// holds exactly the accepted samples, also when the window goes away while recording.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "serial/serialconfigpagecontroller.h"
#include "curves/curveplotwidget.h"
#include "curves/curveseries.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "../support/blockthread.h"
#include "../support/simprocess.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QStatusBar>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using simtest::Simulator;

namespace {

// The simulator's own address as responder, and so the anchor of every sample.
constexpr ushort kModuleMac = 0x1001;

// Bundles a main window with the controllers and widgets the tests drive. Members are initialised
// in declaration order, so window has to stay first: each pointer below it is looked up in the
// finished window. The pointers are borrowed and dangle once window is destroyed.
struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    UwbPositionDataPageController *position = window->findChild<UwbPositionDataPageController *>();
    UwbCurveDataPageController *curves = window->findChild<UwbCurveDataPageController *>();
    QPushButton *record = window->findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
    QTableWidget *peers = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetAnchorStatus"));

    // findChild gives null when no child has the type or name asked for, so tests check this
    // before they use the pointers.
    bool isComplete() const { return serial && position && curves && record && peers; }

    // Opens the port the way a user does, by typing the path and clicking the button. The state is
    // read right after flushReceiveView, without a retry loop, so a caller can QVERIFY the result
    // directly.
    bool open(const QString &path)
    {
        window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"))->setEditText(path);
        window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"))->click();
        serial->flushReceiveView();
        return serial->isPortOpen();
    }

    // The struct debug page's list of all frames.
    QListView *allFrames() const
    {
        // findChildren searches recursively, so the main page tabs and tab widgets nested in a
        // page are both visited; the list is recognised by its tab label. The result is also null
        // when the labelled page is not a QListView.
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) == QStringLiteral("全部"))
                    return qobject_cast<QListView *>(tabs->widget(i));
            }
        }
        return nullptr;
    }
};

// The test's own rule for which samples belong in a recording: no error code (6), a good CRC flag
// (13) and a non-zero distance (5). A sample with error 0 and a good CRC but distance 0 is
// therefore left out.
bool accepted(const QList<QVariant> &sample)
{
    return sample.at(6).toUInt() == 0 && sample.at(13).toBool() && sample.at(5).toInt() != 0;
}

// The values of an accepted sample that differ from row to row; recordingMatches checks the other
// columns it looks at against constants.
struct Recorded
{
    // Held as the recording writes it, "0X" and four upper-case hex digits, so it can be compared
    // as text.
    QString peerMac;
    int distanceCm;
    int frameCount;
};

// Filters with accepted() and keeps arrival order, which the row-by-row comparison relies on. An
// address is padded and upper-cased, so 0x2a becomes "0X002A". The rejected counter is added to,
// not reset, so the caller has to start it at zero.
QVector<Recorded> acceptedSamples(const QList<QList<QVariant>> &samples, int *rejected = nullptr)
{
    QVector<Recorded> out;
    for (const QList<QVariant> &s : samples) {
        if (accepted(s))
            out.append({QStringLiteral("0X%1").arg(s.at(3).toUInt(), 4, 16, QLatin1Char('0')).toUpper(), s.at(5).toInt(),
                        s.at(12).toInt()});
        else if (rejected)
            ++*rejected;
    }
    return out;
}

// Compares the recording's rows with the accepted samples, in order: all of them, or (`from`
// >= 0) an unbroken run of them starting anywhere from `from` on, overlapping them by at least
// `atLeast` rows.
bool recordingMatches(const QString &path, const QVector<Recorded> &expected, QString *why, int from = -1,
                      int atLeast = 0);

bool rowMatches(const QString &line, const Recorded &e)
{
    const QStringList f = line.split(QLatin1Char(','));
    return f.size() == 21 && f.at(2) == QLatin1String("0X01") && f.at(4) == QLatin1String("0X1001")
        && f.at(5) == e.peerMac && f.at(7).toInt() == e.distanceCm && f.at(18).toInt() == e.frameCount
        && f.at(19) == QLatin1String("0X0000") && f.at(20) == QLatin1String("1");
}

bool recordingMatches(const QString &path, const QVector<Recorded> &all, QString *why, int from, int atLeast)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *why = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.value(0) != QLatin1String("timestamp,timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,"
                                        "distance_cm,distance_m,resp_azimuth_x100,resp_azimuth_deg,"
                                        "resp_elevation_x100,resp_elevation_deg,init_azimuth_x100,init_azimuth_deg,"
                                        "init_elevation_x100,init_elevation_deg,rssi_x100,frame_count,error_code,"
                                        "crc_ok")) {
        *why = QStringLiteral("header: %1").arg(lines.value(0));
        return false;
    }
    QVector<Recorded> expected = all;
    if (from >= 0) {
        const int rows = int(lines.size()) - 1;
        if (rows < atLeast) {
            *why = QStringLiteral("%1 rows, at least %2 expected").arg(rows).arg(atLeast);
            return false;
        }
        // Rows past the last sample seen are ones the window had not shown yet.
        for (int start = from; start < all.size(); ++start) {
            const int overlap = qMin(rows, int(all.size()) - start);
            if (overlap < atLeast)
                break;
            bool run = true;
            for (int i = 0; run && i < overlap; ++i)
                run = rowMatches(lines.at(i + 1), all.at(start + i));
            if (run)
                return true;
        }
        *why = QStringLiteral("%1 rows are no unbroken run of the %2 accepted samples").arg(rows).arg(all.size());
        return false;
    }
    if (lines.size() - 1 != expected.size()) {
        *why = QStringLiteral("%1 rows for %2 accepted samples").arg(lines.size() - 1).arg(expected.size());
        return false;
    }
    for (int i = 0; i < expected.size(); ++i) {
        const Recorded &e = expected.at(i);
        if (!rowMatches(lines.at(i + 1), e)) {
            *why = QStringLiteral("row %1: %2 (expected peer %3 dist %4 frame %5)")
                       .arg(i + 1)
                       .arg(lines.at(i + 1), e.peerMac)
                       .arg(e.distanceCm)
                       .arg(e.frameCount);
            return false;
        }
    }
    return true;
}

} // namespace

class TestMainWindowSim : public QObject
{
    Q_OBJECT

private slots:
    // A skip or failure here keeps Qt Test from running any of the tests below, so none of them
    // checks for the simulator again.
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QVERIFY(m_logDir.isValid());
    }

    void streamReachesEveryPage()
    {
        Window w;
        QVERIFY(w.isComplete());
        w.serial->setLogApplicationDirectory(m_logDir.path());
        QListView *all = w.allFrames();
        QVERIFY(all);
        // Both spies exist before the port opens, so they count from the first frame; the list
        // check at the end depends on that total.
        QSignalSpy samples(w.serial, &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy frames(w.serial, &SerialConfigPageController::uwbStructFrameReceived);

        Simulator sim;
        QVERIFY(sim.start({"--rate", "500", "--peers", "4", "--seed", "21"}));
        QVERIFY(w.open(sim.path()));
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 1000, 8000);

        QTRY_COMPARE_WITH_TIMEOUT(w.peers->rowCount(), 4, 3000);
        QCOMPARE(w.curves->currentAnchor(), kModuleMac);
        QVERIFY(w.curves->series(kModuleMac));
        // With the stream ended and the port closed, the frame count should stop growing before it
        // is compared with the list.
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->isPortOpen(), 3000);
        // The struct debug page lists what it holds once it is shown.
        auto *openStructDebug = w.window->findChild<QAction *>(QStringLiteral("actionOpenStructDebug"));
        QVERIFY(openStructDebug);
        openStructDebug->trigger();
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The list is expected to hold at most 300 rows: 1,200 frames give 300, while 120 would
        // give 120.
        QTRY_COMPARE_WITH_TIMEOUT(all->model()->rowCount(), int(qMin<qsizetype>(frames.size(), 300)), 3000);
        // Pins the limit itself. The line above would also pass for a short stream that never
        // reached 300 frames.
        QCOMPARE(all->model()->rowCount(), 300);
    }

    void recordingHoldsExactlyTheAcceptedSamples()
    {
        Window w;
        QVERIFY(w.isComplete());
        w.serial->setLogApplicationDirectory(m_logDir.path());
        const QString path = m_logDir.filePath(QStringLiteral("stopped.csv"));
        w.position->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });

        Simulator sim;
        QVERIFY(sim.start({"--rate", "500", "--peers", "4", "--seed", "22"}));
        QSignalSpy before(w.serial, &SerialConfigPageController::uwbFrameParsed);
        QVERIFY(w.open(sim.path()));
        QTRY_VERIFY_WITH_TIMEOUT(before.size() >= 50, 3000); // streaming before the recording starts

        QSignalSpy samples(w.serial, &SerialConfigPageController::uwbFrameParsed);
        w.record->click();
        QVERIFY(w.position->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 900, 8000);
        w.record->click();
        QVERIFY(!w.position->isRecording());
        const int seenAtStop = int(acceptedSamples(samples).size());
        QCOMPARE(w.record->text(), QStringLiteral("录制定位帧"));
        // The recorder took the samples on the link's side as they came in, ahead of the window:
        // the file is an unbroken run of the accepted samples from about the start to the stop.
        w.serial->flushReceiveView();
        const QList<QList<QVariant>> seen = samples;

        int rejected = 0;
        const QVector<Recorded> expected = acceptedSamples(seen, &rejected);
        QVERIFY2(rejected > 0, "the stream should carry error codes and zero distances");
        QString why;
        QVERIFY2(recordingMatches(path, expected, &why, 0, seenAtStop * 9 / 10), qPrintable(why));
    }

    // Pairs sample i of the spy with the i-th "[RANGE]" line of the log, then compares that line's
    // time with the row's timestamp_ms. The pairing holds only if spy and log both cover the whole
    // stream, hence the log folder of its own and the spy made before the port opens.
    void recordingKeepsReceiveTimesThroughAStall()
    {
        Window w;
        QVERIFY(w.isComplete());
        QTemporaryDir ownLog; // this stream's lines only
        w.serial->setLogApplicationDirectory(ownLog.path());
        const QString path = m_logDir.filePath(QStringLiteral("stalled.csv"));
        w.position->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
        QSignalSpy samples(w.serial, &SerialConfigPageController::uwbFrameParsed);
        w.record->click(); // before the port opens: the recording holds every accepted sample
        QVERIFY(w.position->isRecording());

        Simulator sim;
        QVERIFY(sim.start({"--rate", "2304", "--peers", "8", "--duration", "3", "--seed", "25"}));
        QVERIFY(w.open(sim.path()));
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() > 200, 5000);
        // A long paint or a slow dialog: the link receives meanwhile, the window gets it later.
        // The GUI thread stays blocked until the link has logged 2,000 more samples, about a
        // second of the stream.
        testsupport::GrowingFileLines logged(w.serial->logFilePath(), QByteArrayLiteral("] [RANGE] "));
        // The baseline is taken before blocking: with 250 lines logged by now, the wait ends at
        // 2,251 or more.
        const int loggedBeforeStall = logged.count();
        QVERIFY2(testsupport::blockThreadUntil([&logged, loggedBeforeStall] { return logged.count() > loggedBeforeStall + 2000; }, 20000),
                 "the link stopped logging samples while the GUI thread was blocked");
        // The simulator ends by itself after its set duration. The retry loop runs the event loop,
        // which also lets the held-back samples through.
        QTRY_VERIFY_WITH_TIMEOUT(sim.process().state() == QProcess::NotRunning, 15000);
        const qint64 sent = simtest::summaryValue(sim.stop(), QStringLiteral("ranging"));
        // Recording may stop only after every sent sample has reached the window; otherwise the
        // late ones would be missing from the file.
        QTRY_COMPARE_WITH_TIMEOUT(qint64(samples.size()), sent, 5000);
        w.record->click();
        QVERIFY(!w.position->isRecording());

        // The time each sample was received: its "[RANGE]" line's stamp in the log, in order.
        QFile log(w.serial->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVector<qint64> received;
        // A log line opens with a bracket followed by a 23-character time, so mid(1, 23) cuts out
        // exactly what the format string describes.
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.contains("] [RANGE] "))
                received.append(QDateTime::fromString(QString::fromLatin1(line.mid(1, 23)),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                    .toMSecsSinceEpoch());
        }
        // Together with the equal spy count above, this makes received.at(i) valid for every
        // sample and the pairing one to one.
        QCOMPARE(qint64(received.size()), sent);
        QVector<qint64> expected;
        // Rejected samples are dropped only after pairing by index; filtering either list earlier
        // would shift the times against the samples.
        for (int i = 0; i < samples.size(); ++i) {
            if (accepted(samples.at(i)))
                expected.append(received.at(i));
        }
        QFile recording(path);
        QVERIFY(recording.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> rows = recording.readAll().split('\n').mid(1);
        QCOMPARE(rows.size() - 1, expected.size()); // the last line is empty
        // A sample the window took a second late is still recorded when it came in.
        for (int i = 0; i < expected.size(); ++i) {
            const qint64 recorded = rows.at(i).split(',').value(1).toLongLong();
            // The 20 ms allowance is far below the stall of about a second. A row 15 ms off
            // passes, while one stamped on late delivery, say 900 ms off, fails.
            QVERIFY2(qAbs(recorded - expected.at(i)) <= 20,
                     qPrintable(QStringLiteral("row %1: recorded %2, received %3")
                                    .arg(i + 1)
                                    .arg(recorded)
                                    .arg(expected.at(i))));
        }
    }

    // The chosen path lies in a folder that is never created, so opening the file fails while
    // samples keep arriving.
    void failedRecordingMessageStaysWhileSamplesStream()
    {
        Window w;
        QVERIFY(w.isComplete());
        w.serial->setLogApplicationDirectory(m_logDir.path());
        const QString path = m_logDir.filePath(QStringLiteral("no-such-folder/rec.csv"));
        w.position->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
        QStatusBar *bar = w.window->statusBar();

        Simulator sim;
        QVERIFY(sim.start({"--rate", "500", "--peers", "3", "--seed", "24"}));
        QVERIFY(w.open(sim.path()));
        // Waits until the sample message is showing, so there is a competing message for the
        // failure text to hold off.
        QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(QStringLiteral("定位页已接收")), 3000);

        w.record->click();
        QVERIFY(!w.position->isRecording());
        QVERIFY(bar->currentMessage().startsWith(QStringLiteral("录制文件打开失败：")));
        const QString failure = bar->currentMessage();
        // Hundreds of accepted samples, each of which used to replace the message at once.
        QSignalSpy changes(bar, &QStatusBar::messageChanged);
        const qint64 framesBefore = w.position->totalFrames();
        // At 500 samples a second, 300 more frames take well under a second, and the 3 s limit
        // also ends before the failure message's 4 s do.
        QTRY_VERIFY_WITH_TIMEOUT(w.position->totalFrames() > framesBefore + 300, 3000);
        QCOMPARE(bar->currentMessage(), failure);
        // Catches a message that was replaced and then put back, which comparing the text alone
        // would miss.
        QVERIFY(changes.isEmpty());
        // Once its 4 s are over, the sample messages come back.
        QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(QStringLiteral("定位页已接收")), 4000);
    }

    void curvePageShowsOneTagOfTheAnchor()
    {
        Window w;
        QVERIFY(w.isComplete());
        w.serial->setLogApplicationDirectory(m_logDir.path());
        auto *tags = w.window->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
        QVERIFY(tags);

        Simulator sim; // a responder: every tag shares the module's id as its anchor
        QVERIFY(sim.start({"--rate", "300", "--peers", "3", "--seed", "25"}));
        QVERIFY(w.open(sim.path()));
        // Three tags plus the "全部" entry at index 0, so index 2 below is the second tag.
        QTRY_COMPARE_WITH_TIMEOUT(tags->count(), 4, 3000);
        QCOMPARE(tags->itemText(0), QStringLiteral("全部"));
        QCOMPARE(w.curves->currentAnchor(), kModuleMac);
        const quint16 chosen = quint16(tags->itemData(2).toInt());
        // Entry text uses lower-case hex padded to four digits: 0x2a would read "0x002a".
        QCOMPARE(tags->itemText(2), QStringLiteral("0x%1").arg(chosen, 4, 16, QLatin1Char('0')));
        tags->setCurrentIndex(2);
        QCOMPARE(w.curves->currentTag(), int(chosen));
        QTRY_VERIFY_WITH_TIMEOUT(w.curves->plot()->pointCount() >= 50, 3000);
        // Stopping the stream fixes the series length, so the plot and the stored points can be
        // compared one by one.
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->isPortOpen(), 3000);
        // Exactly the chosen tag's distances, and fewer than the anchor's mixed series.
        const uwb::CurveSeries *own = w.curves->tagSeries(kModuleMac, chosen);
        QVERIFY(own);
        // The plot may catch up with the series a little later, hence the retry rather than a
        // plain compare.
        QTRY_COMPARE_WITH_TIMEOUT(w.curves->plot()->pointCount(), own->size(), 2000);
        const QVector<double> shown = w.curves->plot()->values();
        QCOMPARE(shown.size(), own->size());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), own->values(0).at(std::size_t(i)));
        // The three tags share one anchor, so its series also holds the other tags' points; equal
        // sizes would mean the tag choice filtered nothing.
        QVERIFY(w.curves->series(kModuleMac)->size() > own->size());
    }

    void destroyingTheWindowKeepsTheRecording()
    {
        const QString path = m_logDir.filePath(QStringLiteral("destroyed.csv"));
        Simulator sim;
        QVERIFY(sim.start({"--rate", "500", "--peers", "4", "--seed", "23"}));
        QList<QList<QVariant>> seen;
        {
            Window w;
            QVERIFY(w.isComplete());
            w.serial->setLogApplicationDirectory(m_logDir.path());
            w.position->setSaveFileNameProvider(
                [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
            QSignalSpy samples(w.serial, &SerialConfigPageController::uwbFrameParsed);
            w.record->click();
            QVERIFY(w.position->isRecording());
            QVERIFY(w.open(sim.path()));
            QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 700, 8000);
            seen = samples;
            // The window goes while samples are still buffered for the next flush.
        }
        // Every sample the window saw, and those the link received that it had not shown yet.
        QString why;
        const QVector<Recorded> shown = acceptedSamples(seen);
        QVERIFY2(recordingMatches(path, shown, &why, 0, int(shown.size())), qPrintable(why));
    }

private:
    // Removed with its contents when the test object is destroyed, so files from one test stay on
    // disk while later ones run.
    QTemporaryDir m_logDir;
};

QTEST_MAIN(TestMainWindowSim)
#include "tst_mainwindowsim.moc"
