// kavrelo-cli record on a pseudo-terminal fed by the simulator's core: the file holds exactly the
// frames that were sent, through the position page's recording rules, and is complete after
// Ctrl+C.

#include "clitestsupport.h"

#include "link/payloads.h"
#include "link/streamreader.h"
#include "position/positioncore.h"
#include "position/positionrecorder.h"
#include "tools/simcore.h"
#include "tools/simpty.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The columns after the two time stamps: the time is the program's reception time.
QString withoutTimes(const QString &line)
{
    // Keeps the third comma-separated field and all after it: "5,7,0x01,9" becomes "0x01,9". A
    // line with fewer than three fields becomes empty.
    return line.section(QLatin1Char(','), 2);
}

// The last match wins because the caller passes all of standard error gathered so far: text with
// "frames=10" and later "frames=25" gives 25. Without a match the result is -1, which no real
// count can equal.
qint64 lastProgressFrames(const QByteArray &err)
{
    static const QRegularExpression frames(QStringLiteral("frames=(\\d+)"));
    qint64 last = -1;
    auto it = frames.globalMatch(QString::fromUtf8(err));
    while (it.hasNext())
        last = it.next().captured(1).toLongLong();
    return last;
}

} // namespace

class TestCliRecord : public QObject
{
    Q_OBJECT

private slots:
    void recordsWhatWasSentThroughTheRules()
    {
        sim::SimOptions options;
        options.rateHz = 200;
        options.seed = 11;
        options.peerMacs = {0x2001, 0x2002, 0x2003};
        options.faults.badCrcShare = 0.1;
        options.faults.split = true;
        sim::ModuleSimCore core(options);
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.csv"));
        QProcess cli;
        // The limit of 120 seconds only has to lie beyond the waits below (10 + 20 + 15 + 10
        // seconds at most), so that the interrupt and not the timer ends this recording.
        cli.start(clitest::cliProgram(), {"record", "--port", pty.slavePath(), "--out", path, "--seconds", "120"});
        QVERIFY(cli.waitForStarted(5000));
        // Nothing is produced before the program holds the terminal, since each byte sent counts
        // towards the expected rows.
        QTRY_VERIFY_WITH_TIMEOUT(pty.peerConnected(), 10000);

        // Two seconds of frames, written as the terminal takes them.
        QByteArray sent;
        QElapsedTimer clock;
        clock.start();
        // Production stops after two seconds, but the loop goes on until the queue is empty, so
        // that `sent` does not end inside a frame still waiting to go out.
        while (clock.elapsed() < 2000 || !core.output().isEmpty()) {
            if (clock.elapsed() < 2000)
                core.produce(clock.nsecsElapsed());
            sim::OutputQueue &out = core.output();
            // The terminal may take fewer bytes than offered, or none. Just the accepted `n` bytes
            // join `sent` and leave the queue; the rest is offered again in the next round.
            const qint64 n = pty.write(out.data(), out.size(), &error);
            QVERIFY2(n >= 0, qPrintable(error));
            sent.append(out.data(), n);
            out.consume(n);
            // The cadence of the stream's source, not a wait for a result: frames are made by
            // elapsed time, so the pause only sets how many go out per write.
            QTest::qWait(5);
            // If the program stopped reading, the queue would never drain; this ends the test
            // instead of looping for ever.
            QVERIFY(clock.elapsed() < 20000);
        }

        // The expected rows come from the very bytes that were sent, put through the stream
        // reader, the recorder's rule and the line format. Time 0 is passed to recordLine because
        // the time columns are cut off before comparing.
        uwb::StreamReader reader;
        reader.append(sent);
        uwb::StreamItem item;
        QStringList expected;
        qint64 rangingFrames = 0;
        qint64 rejected = 0;
        while (reader.next(item)) {
            uwb::RangingSample s;
            if (item.kind != uwb::StreamItem::Frame || item.command != 0x01
                || !uwb::readRangingSample(item.bytes, item.crcOk, s))
                continue;
            // Counted before the rule is asked, so a ranging frame with a bad CRC is in this total
            // though not in `expected`. The progress line's frames= figure is held against the
            // same total.
            ++rangingFrames;
            if (PositionRecorder::takesSample(s))
                expected.append(withoutTimes(uwb::recordLine(s, 0)));
            else
                ++rejected;
        }
        // Both floors keep the final comparison meaningful: there must be many frames, and the
        // rule must have had something to leave out.
        QVERIFY(rangingFrames > 100);
        QVERIFY(rejected > 0); // the bad CRCs at least

        // Every frame sent has been read once the progress line counts it.
        QByteArray err;
        // Each poll appends the new output and searches the whole text again, since a read hands
        // over only what has arrived and may cut a progress line in two. The interrupt waits for
        // the full count, or frames still in the terminal would be missing from the file.
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError(), lastProgressFrames(err) == rangingFrames), 15000);
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(10000));
        // An unhandled SIGINT would show up as a crash exit, so a normal exit with code 0 means
        // that the program ended by itself on the signal.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), uwb::recordHeaderLine());
        QStringList recorded;
        for (int i = 1; i < lines.size(); ++i)
            recorded.append(withoutTimes(lines.at(i)));
        QCOMPARE(recorded.size(), expected.size());
        QCOMPARE(recorded, expected);
    }

    void secondsEndTheRecordingWithTheFileComplete()
    {
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.csv"));
        // Nothing is written to the terminal, so the time limit alone ends the run, and the file
        // must hold the header line and nothing else.
        const clitest::CliRun run =
            clitest::runCli({"record", "--port", pty.slavePath(), "--out", path, "--seconds", "1.5"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.contains("frames=0 recorded=0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(file.readAll(), (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8());
    }

    void unwritableFileIsRefused()
    {
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        const clitest::CliRun run =
            clitest::runCli({"record", "--port", pty.slavePath(), "--out", "/nonexistent/dir/r.csv", "--seconds", "1"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("cannot write /nonexistent/dir/r.csv"));
    }

    void lostPortEndsTheRecording()
    {
        // Held by pointer so that the test can destroy the master end while the program is still
        // running.
        auto pty = std::make_unique<sim::PtyMaster>();
        QString error;
        QVERIFY2(pty->open(&error), qPrintable(error));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lost.csv"));
        QProcess cli;
        cli.start(clitest::cliProgram(), {"record", "--port", pty->slavePath(), "--out", path, "--seconds", "60"});
        QVERIFY(cli.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(pty->peerConnected(), 10000);
        pty.reset(); // the cable is pulled
        // Ending within 20 seconds, well short of the 60 asked for, shows that the lost port and
        // not the timer stopped the recording.
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 2);
        QVERIFY(cli.readAllStandardError().contains("port lost"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QVERIFY(file.readAll().startsWith(uwb::recordHeaderLine().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestCliRecord)
#include "tst_clirecord.moc"
