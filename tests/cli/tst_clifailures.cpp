// kavrelo-cli never reports as done what did not happen: a file that does not fit leaves the old
// one and names the system's reason, a recording cut by a full disk holds whole rows and says how
// many, standard output on /dev/full or a closed pipe fails the command, and a port lost while an
// answer is awaited is "port lost", not a time-out. The module is the simulator's core on a
// terminal this test holds, so the test decides when the line goes away.

#include "clitestsupport.h"
#include "../support/fulldiskcase.h"
#include "../support/rangingsamples.h"

#include "link/commands.h"
#include "link/streamreader.h"
#include "playback/recordingloader.h"
#include "position/positioncore.h"
#include "tools/simcore.h"
#include "tools/simpty.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using testsupport::FullDiskCase;

namespace {

using testsupport::fileBytes;
using testsupport::writeFileBytes;

// The module on a terminal: requests are answered by the simulator's core, frames streamed when
// asked for, and the terminal closed (the module unplugged) when the `loseAt`-th request of the
// command `loseOn` arrives.
class ModuleTerminal
{
public:
    ModuleTerminal()
        : m_core(options())
    {
        QString error;
        m_open = m_pty.open(&error);
        if (!m_open)
            qWarning("no terminal: %s", qPrintable(error));
    }
    bool isOpen() const { return m_open; }
    QString path() const { return m_pty.slavePath(); }
    void loseOn(quint8 command, int nth)
    {
        m_loseOn = command;
        m_loseAt = nth;
    }
    void setStreaming(bool on)
    {
        m_streaming = on;
        m_clock.start();
    }

    // One round: what the program wrote is answered, streamed frames go out.
    void pump()
    {
        if (!m_pty.isOpen())
            return;
        QString error;
        QByteArray in;
        m_pty.readAvailable(in, &error);
        if (!in.isEmpty()) {
            m_requests.append(in);
            uwb::StreamItem item;
            while (m_requests.next(item)) {
                if (item.kind == uwb::StreamItem::Frame && item.command == m_loseOn && ++m_seen == m_loseAt) {
                    m_pty.close();
                    return;
                }
                if (item.kind == uwb::StreamItem::Frame)
                    m_core.receive(item.bytes);
            }
        }
        if (m_streaming)
            m_core.produce(m_clock.nsecsElapsed());
        sim::OutputQueue &out = m_core.output();
        if (!out.isEmpty()) {
            const qint64 n = m_pty.write(out.data(), out.size(), &error);
            if (n > 0)
                out.consume(n);
        }
    }

    // Runs `process` to its end while answering; false when it did not end in `timeoutMs`.
    bool serve(QProcess &process, int timeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
            pump();
            process.waitForFinished(5); // the pace of the answers, not a wait for a result
        }
        return process.state() == QProcess::NotRunning;
    }

private:
    static sim::SimOptions options()
    {
        sim::SimOptions o;
        o.rateHz = 200;
        o.seed = 33;
        o.peerMacs = {0x2001, 0x2002};
        return o;
    }

    sim::ModuleSimCore m_core;
    sim::PtyMaster m_pty;
    uwb::StreamReader m_requests;
    bool m_open = false;
    bool m_streaming = false;
    QElapsedTimer m_clock;
    quint8 m_loseOn = 0;
    int m_loseAt = 0;
    int m_seen = 0;
};

struct Finished
{
    int exitCode = -1;
    QString err;
    QByteArray out;
};

Finished finish(QProcess &cli)
{
    Finished f;
    f.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    f.err = QString::fromUtf8(cli.readAllStandardError());
    f.out = cli.readAllStandardOutput();
    return f;
}

// A configuration file the import takes: one value and an oversized azimuth table.
QByteArray configFile(int lutEntries)
{
    QJsonObject o;
    o.insert(QStringLiteral("_schema"), QStringLiteral("uwb_config_page_v1"));
    o.insert(QStringLiteral("txPower"), 41);
    if (lutEntries > 0) {
        QJsonArray lut;
        for (int i = 0; i < lutEntries; ++i)
            lut.append(QJsonObject{{QStringLiteral("angle"), i % 90}, {QStringLiteral("deltaPhase"), i % 180}});
        o.insert(QStringLiteral("aoaLut"), lut);
    }
    return QJsonDocument(o).toJson();
}

} // namespace

class TestCliFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (clitest::cliProgram().isEmpty())
            QFAIL("KAVRELO_CLI must name the program (ctest sets it)");
    }

    // The writers of files: each on a full disk, the old file kept (or whole rows only), the
    // reason named, exit code 2.
    void fileWritersOnAFullDisk_data()
    {
        testsupport::addFullDiskColumns();
        QTest::addColumn<QString>("writer");
        for (const char *writer : {"read --out", "record --out"}) {
            for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows())
                testsupport::addFullDiskRow(row, QByteArray(writer) + ", " + row.name) << QString::fromLatin1(writer);
        }
    }

    void fileWritersOnAFullDisk()
    {
        FULL_DISK_CASE(disk);
        QFETCH(QString, writer);
        ModuleTerminal module;
        QVERIFY(module.isOpen());
        const bool record = writer.startsWith(QLatin1String("record"));
        const QString path = disk.filePath(record ? QStringLiteral("rec.csv") : QStringLiteral("cfg.json"));
        const QByteArray old = "{\"old\": \"and valid\"}\n";
        QVERIFY(writeFileBytes(path, old));

        QProcess cli;
        QVERIFY(disk.prepareProcess(cli));
        module.setStreaming(record);
        if (record)
            cli.start(clitest::cliProgram(), {"record", "--port", module.path(), "--out", path, "--seconds", "2", "--force"});
        else
            cli.start(clitest::cliProgram(), {"read", "--port", module.path(), "--out", path, "--force"});
        QVERIFY(cli.waitForStarted(5000));
        QVERIFY(module.serve(cli));
        const Finished run = finish(cli);

        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("cannot write %1: ").arg(path)), qPrintable(run.err));
        QVERIFY2(run.err.contains(disk.expectedReason()), qPrintable(run.err));
        if (!record) {
            QCOMPARE(fileBytes(path), old);
            return;
        }
        if (testsupport::nothingFits(room))
            return; // not even the header fitted: the recording never started
        // Cut to whole rows, and the program says how many the file holds.
        static const QRegularExpression holds(QStringLiteral("the file holds (\\d+) rows"));
        const QRegularExpressionMatch m = holds.match(run.err);
        QVERIFY2(m.hasMatch(), qPrintable(run.err));
        const qint64 rows = m.captured(1).toLongLong();
        QVERIFY(rows > 0);
        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.endsWith('\n'));
        const uwb::RecordingParse parsed = uwb::parseRecording(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.errorText));
        QCOMPARE(parsed.skippedRows, 0);
        QCOMPARE(parsed.frames.size(), rows);
        QCOMPARE(bytes.count('\n'), rows + 1);
    }

    // What the commands print: a full device or a reader that went away fails the command.
    void standardOutputFailures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sink");
        for (const char *command : {"read", "stats", "record"}) {
            QTest::addRow("%s > /dev/full", command) << QString::fromLatin1(command) << QStringLiteral("/dev/full");
            QTest::addRow("%s | closed pipe", command) << QString::fromLatin1(command) << QStringLiteral("pipe");
        }
    }

    void standardOutputFailures()
    {
        QFETCH(QString, command);
        QFETCH(QString, sink);
        QTemporaryDir dir;
        ModuleTerminal module;
        QVERIFY(module.isOpen());
        const QString recording = dir.filePath(QStringLiteral("rec.csv"));
        const uwb::RangingSample sample = testsamples::sample(0, 0x0001, 0x2001, 150);
        QVERIFY(writeFileBytes(recording, (uwb::recordHeaderLine() + QLatin1Char('\n') + uwb::recordLine(sample, 1700000000000)
                                      + QLatin1Char('\n'))
                                         .toUtf8()));
        int readEnd = -1;
        QProcess cli;
        if (sink == QLatin1String("pipe")) {
            int fds[2];
            QCOMPARE(::pipe(fds), 0);
            ::close(fds[0]); // nobody reads
            readEnd = fds[1];
            cli.setChildProcessModifier([readEnd] { ::dup2(readEnd, STDOUT_FILENO); });
        } else {
            if (!QFile::exists(sink))
                QSKIP("no /dev/full here");
            cli.setStandardOutputFile(sink);
        }
        module.setStreaming(command == QLatin1String("record"));
        if (command == QLatin1String("read"))
            cli.start(clitest::cliProgram(), {"read", "--port", module.path()});
        else if (command == QLatin1String("record"))
            cli.start(clitest::cliProgram(), {"record", "--port", module.path(), "--out", "-", "--seconds", "2", "--quiet"});
        else
            cli.start(clitest::cliProgram(), {"stats", recording});
        QVERIFY(cli.waitForStarted(5000));
        QVERIFY(module.serve(cli));
        if (readEnd >= 0)
            ::close(readEnd);
        const Finished run = finish(cli);
        QCOMPARE(run.exitCode, 2);
        if (sink == QLatin1String("pipe"))
            QCOMPARE(run.err, QString()); // quiet, as other tools are
        else
            QCOMPARE(run.err, QStringLiteral("kavrelo-cli: cannot write standard output: No space left on device\n"));
    }

    // The module unplugged while the program waits for an answer.
    void portLostWhileWaitingIsNoTimeout_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("loseOn");
        QTest::addColumn<int>("nth");
        QTest::newRow("read, waiting for the configuration") << QStringLiteral("read") << int(uwb::cmd::GetConfig) << 1;
        QTest::newRow("apply, waiting for a SET answer") << QStringLiteral("apply") << int(uwb::cmd::SetRangingParam) << 1;
        QTest::newRow("apply, waiting for the readback") << QStringLiteral("apply") << int(uwb::cmd::GetConfig) << 2;
    }

    void portLostWhileWaitingIsNoTimeout()
    {
        QFETCH(QString, command);
        QFETCH(int, loseOn);
        QFETCH(int, nth);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cfg.json"));
        QVERIFY(writeFileBytes(file, configFile(0)));
        ModuleTerminal module;
        QVERIFY(module.isOpen());
        module.loseOn(quint8(loseOn), nth);
        QProcess cli;
        if (command == QLatin1String("read"))
            cli.start(clitest::cliProgram(), {"read", "--port", module.path()});
        else
            cli.start(clitest::cliProgram(), {"apply", "--port", module.path(), file});
        QVERIFY(cli.waitForStarted(5000));
        QVERIFY(module.serve(cli));
        const Finished run = finish(cli);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("kavrelo-cli: port lost: ")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("timeout"), Qt::CaseInsensitive), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("ioctl"), Qt::CaseInsensitive), qPrintable(run.err));
        // One message, and nothing printed as if the rest had been sent.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!run.out.contains("readback"));
    }

    // Files that import but not as they stand: what is wrong, or what was left out, is said.
    void importedFilesSayWhatIsWrong_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("an array") << QByteArray("[{\"txPower\": 41}]") << 2
                                  << QStringLiteral("not a JSON object: found an array");
        QTest::newRow("an empty array") << QByteArray("[]") << 2 << QStringLiteral("not a JSON object: found an array");
        QTest::newRow("5000 table entries") << configFile(5000) << 0
                                            << QStringLiteral("aoaLut: 5000 entries, the first 21 used, the rest ignored");
    }

    void importedFilesSayWhatIsWrong()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cfg.json"));
        QVERIFY(writeFileBytes(file, content));
        ModuleTerminal module;
        QVERIFY(module.isOpen());
        QProcess cli;
        cli.start(clitest::cliProgram(), {"apply", "--port", module.path(), file});
        QVERIFY(cli.waitForStarted(5000));
        QVERIFY(module.serve(cli));
        const Finished run = finish(cli);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("no error occurred")));
        if (exitCode == 0)
            QVERIFY2(run.out.endsWith("readback ok\n"), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliFailures)
#include "tst_clifailures.moc"
