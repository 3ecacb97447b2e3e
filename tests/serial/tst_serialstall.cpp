// A stalled GUI thread costs no frame: the simulator streams at the line's rate while the GUI
// thread is blocked until the link has taken about a second of the stream, and afterwards every frame is in the log, counted, passed on
// to the pages, and in a position recording that ran meanwhile and grew during the stall (fed
// from the sample hub on the link's own thread).

#include "serialtestsupport.h"
#include "../support/blockthread.h"
#include "../support/simprocess.h"

#include "link/seriallink.h"
#include "position/positionrecorder.h"

#include <QSignalSpy>

#include <atomic>

using serialtest::Page;
using simtest::Simulator;

namespace {
int linesStartingWith(const QStringList &lines, const QString &start)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(start);
    return n;
}

int recordedSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(file.readAll().count('\n')) - 1; // the header line
}
} // namespace

class TestSerialStall : public QObject
{
    Q_OBJECT

private slots:
    void aBlockedGuiThreadLosesNothing()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set");
        // 2,304 frames/s is more than a pseudo-terminal's queue holds for a second: a link that
        // waited for the GUI thread would make the simulator skip frames.
        Simulator sim;
        QVERIFY(sim.start({"--rate", "2304", "--peers", "8", "--duration", "3", "--ext-every", "50", "--seed", "21"}));
        Page page(false);
        std::atomic<int> sunk{0};
        page->link()->setSampleSink([&sunk](const uwb::RangingSample &, qint64) { ++sunk; });
        page->initializeUi();
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy frames(page.controller.get(), &SerialConfigPageController::uwbStructFrameReceived);

        QTemporaryDir dir;
        PositionRecorder recorder;
        recorder.attachToHub(page->sampleHub());
        const QString recording = dir.filePath(QStringLiteral("recording.csv"));
        recorder.start(recording);
        QVERIFY(recorder.isRecording());

        page.port.setEditText(sim.path());
        page.open.click();
        page->flushReceiveView();
        QVERIFY(page->isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() > 200, 5000);
        const qsizetype beforeStall = samples.size();
        // Blocked while the link takes 2,000 more samples, about a second of the stream.
        const int sunkBeforeStall = sunk;
        const int rowsBeforeStall = recordedSamples(recording);
        QVERIFY2(testsupport::blockThreadUntil([&sunk, sunkBeforeStall] { return sunk > sunkBeforeStall + 2000; }, 20000),
                 "the link stopped taking samples while the GUI thread was blocked");
        // Nothing reached the GUI thread while it was blocked, but the link went on reading, and
        // the recording kept growing (its rows are taken on the link's side, written on their own).
        QCOMPARE(samples.size(), beforeStall);
        QVERIFY(sunk > beforeStall + 1000);
        QVERIFY2(recordedSamples(recording) > rowsBeforeStall + 500,
                 qPrintable(QStringLiteral("%1 rows before the stall, %2 at its end")
                                .arg(rowsBeforeStall)
                                .arg(recordedSamples(recording))));

        QTRY_VERIFY_WITH_TIMEOUT(sim.process().state() == QProcess::NotRunning, 15000);
        const QString summary = sim.stop();
        const qint64 sent = simtest::summaryValue(summary, QStringLiteral("ranging"));
        const qint64 ext = simtest::summaryValue(summary, QStringLiteral("ext"));
        QCOMPARE(simtest::summaryValue(summary, QStringLiteral("skipped")), qint64(0));
        // The stream went on through the stall (the link read over 1000 frames meanwhile).
        QVERIFY2(sent > beforeStall + 1000, qPrintable(summary));

        QTRY_COMPARE_WITH_TIMEOUT(qint64(samples.size()), sent, 5000);
        QCOMPARE(qint64(sunk), sent);
        QCOMPARE(qint64(frames.size()), sent + ext);
        QCOMPARE(page->crcErrorCount(), 0u);
        const QStringList log = page.logTexts();
        QCOMPARE(qint64(linesStartingWith(log, QStringLiteral("[RANGE] "))), sent);
        QCOMPARE(qint64(linesStartingWith(log, QStringLiteral("[RX_FRAME] CMD=0X01 "))), sent);
        QCOMPARE(qint64(linesStartingWith(log, QStringLiteral("[RX_FRAME] CMD=0X81 "))), ext);
        recorder.stopRecording(QString());
        // A recording keeps the accepted samples: no error code, a distance, a good CRC.
        int accepted = 0;
        for (const QString &line : log) {
            accepted += line.startsWith(QStringLiteral("[RANGE] ")) && line.contains(QStringLiteral(" ERR=0X0000 "))
                && line.endsWith(QStringLiteral("CRC=OK")) && !line.contains(QStringLiteral(" DIST=0.00M "));
        }
        QVERIFY(accepted > 0);
        QCOMPARE(recordedSamples(recording), accepted);
    }

    void endsCleanlyWhileStreamingAndApplying()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set");
        Simulator sim;
        QVERIFY(sim.start({"--rate", "2304", "--peers", "8", "--seed", "22"}));
        auto page = std::make_unique<Page>();
        QSignalSpy samples(page->controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy data(page->controller.get(), &SerialConfigPageController::uwbConfigReadData);
        page->port.setEditText(sim.path());
        page->open.click();
        (*page)->flushReceiveView();
        QVERIFY((*page)->isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() > 200, 5000);
        // A full apply while the stream goes on: the window keeps taking batches meanwhile.
        (*page)->requestUwbConfig();
        QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty(), 5000);
        (*page)->applyUwbEditableConfig(QVariantMap(), false);
        (*page)->flushReceiveView(); // what came before the apply began is shown
        const qsizetype duringApply = samples.size();
        QTRY_VERIFY_WITH_TIMEOUT(page->newViewLines().contains(QStringLiteral("[CFG] SET_RANGING_PARAM(0x06) sent bytes=24 lenField=24")), 5000);
        QVERIFY(!page->newViewLines().contains(QStringLiteral("[SYS] SET_CONFIG sent (crc16 x9)")));
        QCOMPARE(samples.size(), duringApply); // held until the last packet is out
        // The page goes away mid-apply with the port open and bytes arriving.
        page.reset();
        QVERIFY(sim.process().state() == QProcess::Running);
    }
};

QTEST_MAIN(TestSerialStall)
#include "tst_serialstall.moc"
