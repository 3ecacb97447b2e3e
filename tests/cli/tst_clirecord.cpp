// kavrelo-cli record on a pseudo-terminal fed by the simulator's core: the file holds exactly the
// frames that were sent, through the position page's recording rules, and is complete after
// Ctrl+C.

#include "clitestsupport.h"

#include "cli/clirecord.h"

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
#include <QTimer>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(uwb::cli::RecordProgress)

namespace {

// The columns after the two time stamps: the time is the program's reception time.
QString withoutTimes(const QString &line)
{
    // Keeps the third comma-separated field and all after it: "5,7,0x01,9" becomes "0x01,9". A
    // line with fewer than three fields becomes empty.
    return line.section(QLatin1Char(','), 2);
}

qint64 lastProgressFrames(const QByteArray &err)
{
    static const QRegularExpression frames(QStringLiteral("(\\d+) frames read"));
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
        cli.start(clitest::cliProgram(), {"record", "--port", pty.slavePath(), "--out", path, "--seconds", "120"});
        QVERIFY(cli.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(pty.peerConnected(), 10000);

        // Two seconds of frames, made by elapsed time on the source's own 5 ms cadence and
        // written as the terminal takes them; the test awaits the last byte out.
        QByteArray sent;
        QString writeError;
        bool drained = false;
        QElapsedTimer clock;
        clock.start();
        QTimer source;
        source.setInterval(5);
        connect(&source, &QTimer::timeout, &source, [&] {
            if (clock.elapsed() < 2000)
                core.produce(clock.nsecsElapsed());
            sim::OutputQueue &out = core.output();
            const qint64 n = pty.write(out.data(), out.size(), &writeError);
            if (n < 0) {
                source.stop();
                return;
            }
            sent.append(out.data(), n);
            out.consume(n);
            if (clock.elapsed() >= 2000 && out.isEmpty()) {
                drained = true;
                source.stop();
            }
        });
        source.start();
        QTRY_VERIFY_WITH_TIMEOUT(drained || !writeError.isEmpty(), 20000);
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));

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
            ++rangingFrames;
            if (PositionRecorder::takesSample(s))
                expected.append(withoutTimes(uwb::recordLine(s, 0)));
            else
                ++rejected;
        }
        QVERIFY(rangingFrames > 100);
        QVERIFY(rejected > 0); // the bad CRCs at least

        // Every frame sent has been read once the progress line counts it.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError(), lastProgressFrames(err) == rangingFrames), 15000);
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(10000));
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
        const clitest::CliRun run =
            clitest::runCli({"record", "--port", pty.slavePath(), "--out", path, "--seconds", "1.5"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("0 frames read, 0 rows written, 0.0 frames/s, 0 CRC errors"), run.err.constData());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(file.readAll(), (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8());
    }

    void progressText_data()
    {
        QTest::addColumn<uwb::cli::RecordProgress>("progress");
        QTest::addColumn<QString>("expected");
        uwb::cli::RecordProgress p;
        p.elapsedMs = 12400;
        p.frames = 1006;
        p.rows = 994;
        p.rateHz = 200;
        p.crcErrors = 4;
        p.bytes = 81234;
        QTest::newRow("frames left out")
            << p
            << "12 s: 1006 frames read, 994 rows written (12 frames left out: bad CRC, error code or no "
               "distance), 200.0 frames/s, 4 CRC errors, 81234 bytes in the file";
        p.rows = 1006;
        p.bytes = -1;
        QTest::newRow("all written, to standard output")
            << p << "12 s: 1006 frames read, 1006 rows written, 200.0 frames/s, 4 CRC errors";
        p = {};
        p.elapsedMs = 500;
        p.frames = 3;
        p.rows = 3;
        p.bytes = 200;
        QTest::newRow("too short for a rate")
            << p << "0 s: 3 frames read, 3 rows written, 0 CRC errors, 200 bytes in the file";
    }

    void progressText()
    {
        QFETCH(uwb::cli::RecordProgress, progress);
        QFETCH(QString, expected);
        QCOMPARE(uwb::cli::recordProgressText(progress), expected);
    }

    // A recording is never overwritten by accident, and the port is not opened for a refused one.
    void existingRecordingIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("twenty seconds of walking\n");
        }
        clitest::CliRun run =
            clitest::runCli({"record", "--port", "/dev/kavrelo-no-such-port", "--out", path, "--seconds", "1"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("%1 exists; --force replaces it").arg(path).toUtf8()), run.err.constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("twenty seconds of walking\n"));
        f.close();

        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        run = clitest::runCli({"record", "--port", pty.slavePath(), "--out", path, "--seconds", "0.3", "--force"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8());
    }

    // "--out -": the rows on standard output, the progress on standard error alone; --quiet
    // leaves standard error empty.
    void recordsToStandardOutput_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("progress") << false;
        QTest::newRow("quiet") << true;
    }

    void recordsToStandardOutput()
    {
        QFETCH(bool, quiet);
        sim::SimOptions options;
        options.rateHz = 100;
        options.seed = 3;
        options.peerMacs = {0x2001};
        sim::ModuleSimCore core(options);
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        QProcess cli;
        QStringList arguments{"record", "--port", pty.slavePath(), "--out", "-", "--seconds", "30"};
        if (quiet)
            arguments.append(QStringLiteral("--quiet"));
        cli.start(clitest::cliProgram(), arguments);
        QVERIFY(cli.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(pty.peerConnected(), 10000);
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        // Frames until a few rows have come out on standard output.
        while (out.count('\n') < 4) {
            core.produce(clock.nsecsElapsed());
            sim::OutputQueue &queue = core.output();
            const qint64 n = pty.write(queue.data(), queue.size(), &error);
            QVERIFY2(n >= 0, qPrintable(error));
            queue.consume(n);
            cli.waitForReadyRead(20);
            out += cli.readAllStandardOutput();
            QVERIFY(clock.elapsed() < 20000);
        }
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        out += cli.readAllStandardOutput();
        const QStringList lines = clitest::lines(out);
        QCOMPARE(lines.first(), uwb::recordHeaderLine());
        for (int i = 1; i < lines.size(); ++i)
            QCOMPARE(lines.at(i).count(QLatin1Char(',')), lines.first().count(QLatin1Char(',')));
        const QByteArray err = cli.readAllStandardError();
        if (quiet)
            QCOMPARE(err, QByteArray());
        else
            QVERIFY2(err.contains(" frames read, ") && !err.contains("bytes in the file"), err.constData());
        QVERIFY(!QFile::exists(QStringLiteral("-")));
    }

    // On a terminal the progress line is rewritten in place and ends with the run.
    void progressRewrittenOnATerminal()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray slave = ::ptsname(master);
        // Held open here too, so that what the program wrote stays readable after it ends.
        const int held = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        sim::PtyMaster port;
        QString error;
        QVERIFY2(port.open(&error), qPrintable(error));
        QProcess cli;
        cli.setChildProcessModifier([slave] {
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
        });
        QTemporaryDir dir;
        cli.start(clitest::cliProgram(), {"record", "--port", port.slavePath(), "--out",
                                          dir.filePath(QStringLiteral("t.csv")), "--seconds", "2.5"});
        QVERIFY(cli.waitForStarted(5000));
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
        QByteArray err;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            err.append(buffer, int(n));
        ::close(held);
        ::close(master);
        // Two ticks and the last line: each starts with a carriage return, only the last ends
        // the line (which the terminal shows as "\r\n").
        QVERIFY2(err.count('\r') >= 3, err.constData());
        QVERIFY(err.startsWith("\r"));
        QVERIFY(err.contains("\x1b[K"));
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.endsWith("\n"));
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
