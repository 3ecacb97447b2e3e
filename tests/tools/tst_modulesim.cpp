// The real kavrelo-module-sim program on its pseudo-terminal, talked to through a serial port
// the way the tool talks to the module.

#include "link/commands.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/payloads.h"
#include "link/setpackets.h"
#include "link/streamreader.h"
#include "../support/simprocess.h"

#include <QProcess>
#include <QHash>

#include <memory>
#include <vector>

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QSerialPort>
#include <QTest>

namespace {

// Everything the port delivers, cut into frames with the tool's own reader.
class FrameCollector : public QObject
{
    Q_OBJECT

public:
    // Keeps only a reference to the port, so the port has to outlive the collector; the tests
    // declare it first. Slots run only while the event loop turns, which the QTRY_ macros take
    // care of.
    explicit FrameCollector(QSerialPort &port) : m_port(port)
    {
        connect(&m_port, &QSerialPort::readyRead, this, &FrameCollector::onReadyRead);
    }

    // Copies of the matching frames in order of arrival, those with a bad CRC included. The list
    // may be empty, so callers wait for a count before they take first() or last().
    QVector<uwb::StreamItem> frames(quint8 command) const
    {
        QVector<uwb::StreamItem> out;
        for (const auto &f : m_frames)
            if (f.command == command)
                out.append(f);
        return out;
    }
    int count(quint8 command) const { return static_cast<int>(frames(command).size()); }
    int badCrc(quint8 command) const
    {
        // The && binds tighter than +=, so a frame adds 1 when both conditions hold and 0
        // otherwise.
        int n = 0;
        for (const auto &f : m_frames)
            n += f.command == command && !f.crcOk;
        return n;
    }
    int textItems() const { return m_texts; }
    const QVector<uwb::StreamItem> &all() const { return m_frames; }

private slots:
    // One read can end in the middle of a frame or hold several. The reader is a member, so an
    // unfinished rest waits there for the next bytes, and the loop takes out items until next()
    // has none left. Whatever is not a frame is only counted, garbage between frames as well as
    // text lines.
    void onReadyRead()
    {
        m_reader.append(m_port.readAll());
        uwb::StreamItem item;
        while (m_reader.next(item)) {
            if (item.kind == uwb::StreamItem::Frame)
                m_frames.append(item);
            else
                ++m_texts;
        }
    }

private:
    QSerialPort &m_port;
    uwb::StreamReader m_reader;
    QVector<uwb::StreamItem> m_frames;
    int m_texts = 0;
};

using simtest::lastLine;
using simtest::summaryValue;

} // namespace

class TestModuleSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here in initTestCase() skips every test of the class, so the tests themselves
        // need no check of their own.
        m_program = simtest::simulatorProgram();
        if (m_program.isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
    }

    void readsConfigurationWritesItAndStreams()
    {
        QProcess sim;
        QSerialPort port;
        // The 60 s duration is only a backstop: this test ends the run itself with terminate(),
        // after its last configuration read.
        QVERIFY(start(sim, {"--rate", "200", "--peers", "3", "--seed", "5", "--ext-every", "4", "--text-every", "50",
                            "--config-order", "ext-first", "--duration", "60"},
                      port));
        FrameCollector rx(port);

        QCOMPARE(port.write(uwb::getConfigRequest()), qint64(8));
        QTRY_VERIFY_WITH_TIMEOUT(rx.count(uwb::cmd::GetBasicRsp) == 1 && rx.count(uwb::cmd::GetExtRsp) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(rx.count(uwb::cmd::Ranging) >= 40, 5000);
        // With one extended frame per 4 ranging frames, 40 ranging frames should bring about 10;
        // asking for 5 leaves room for frames still on their way.
        QVERIFY(rx.count(uwb::cmd::RangingExt) >= 5);
        QTRY_VERIFY_WITH_TIMEOUT(rx.textItems() >= 1, 5000); // one line per 50 ranging frames
        for (const auto &f : rx.all())
            QVERIFY(f.crcOk);

        // ext-first: the 0x84 answer comes before the 0x82 answer.
        int extAt = -1, basicAt = -1;
        // Both answers sit in the same list, so their indexes give the order of arrival. The wait
        // above made sure that each is there exactly once; otherwise a missing 0x84 answer would
        // leave extAt at -1 and pass the comparison.
        for (int i = 0; i < rx.all().size(); ++i) {
            if (rx.all().at(i).command == uwb::cmd::GetExtRsp)
                extAt = i;
            if (rx.all().at(i).command == uwb::cmd::GetBasicRsp)
                basicAt = i;
        }
        QVERIFY(extAt < basicAt);
        const QByteArray basic = rx.frames(uwb::cmd::GetBasicRsp).first().bytes;
        const QByteArray ext = rx.frames(uwb::cmd::GetExtRsp).first().bytes;
        QVERIFY(uwb::validateConfigResponse(basic, uwb::cmd::GetBasicRsp, uwb::minimumLengthForCommand(uwb::cmd::GetBasicRsp)));
        QVERIFY(uwb::validateConfigResponse(ext, uwb::cmd::GetExtRsp, uwb::minimumLengthForCommand(uwb::cmd::GetExtRsp)));
        const QVariantMap config = uwb::buildConfigMap(basic, ext);
        QVERIFY(!config.isEmpty());
        QCOMPARE(config.value(QStringLiteral("firmwareVersion")).toString(), QStringLiteral("2.0.1"));
        QCOMPARE(config.value(QStringLiteral("nChannel")).toInt(), 9);

        uwb::RangingSample sample;
        QVERIFY(uwb::readRangingSample(rx.frames(uwb::cmd::Ranging).first().bytes, true, sample));
        QCOMPARE(int(sample.deviceType), 0);
        QCOMPARE(sample.myMac, quint16(config.value(QStringLiteral("respMacAddr")).toInt()));

        // One SET command, acknowledged and read back.
        QVariantMap override;
        override.insert(QStringLiteral("rangingTimeInterval"), 250u);
        const auto packets = uwb::buildSetPackets(config, uwb::mergeConfig(config, override));
        const int index = uwb::setPacketIndexForCommand(uwb::cmd::SetRangingParam);
        // Guards the at() below, which must not be called with an index outside the list. Of all
        // the packets built, only this one is sent, so exactly one SetRsp is awaited.
        QVERIFY(index >= 0 && index < packets.size());
        const QByteArray packet = packets.at(index).bytes;
        QCOMPARE(port.write(packet), qint64(packet.size()));
        QTRY_VERIFY_WITH_TIMEOUT(rx.count(uwb::cmd::SetRsp) == 1, 5000);
        uwb::SetResponse rsp;
        QVERIFY(uwb::readSetResponse(rx.frames(uwb::cmd::SetRsp).first().bytes, rsp));
        QCOMPARE(rsp.responseCmd, uwb::cmd::SetRangingParam);
        QCOMPARE(int(rsp.status), 0);

        port.write(uwb::getConfigRequest());
        // Counts run on over the whole test, so the second read is complete at 2 of each, and
        // last() picks the new answers where first() would return the old ones.
        QTRY_VERIFY_WITH_TIMEOUT(rx.count(uwb::cmd::GetBasicRsp) == 2 && rx.count(uwb::cmd::GetExtRsp) == 2, 5000);
        const QVariantMap after = uwb::buildConfigMap(rx.frames(uwb::cmd::GetBasicRsp).last().bytes,
                                                      rx.frames(uwb::cmd::GetExtRsp).last().bytes);
        QCOMPARE(after.value(QStringLiteral("rangingTimeInterval")).toUInt(), 250u);

        // SIGTERM: the program ends cleanly, and its count is what arrived here.
        sim.terminate();
        // Waiting this way keeps the event loop running, so the collector still takes in frames
        // while the simulator shuts down.
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 5000);
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        const QString summary = lastLine(sim.readAllStandardError());
        QVERIFY2(summary.startsWith(QStringLiteral("sent ranging=")), qPrintable(summary));
        QCOMPARE(summaryValue(summary, QStringLiteral("ranging")), qint64(rx.count(uwb::cmd::Ranging)));
        QCOMPARE(summaryValue(summary, QStringLiteral("ext")), qint64(rx.count(uwb::cmd::RangingExt)));
        // Two reads with two answers each, plus one SetRsp: 2 * 2 + 1 = 5.
        QCOMPARE(summaryValue(summary, QStringLiteral("answers")), qint64(5));
    }

    // The run ends by its own duration, so nothing is written to the port. At 400 frames/s for 1.5
    // s about 600 ranging frames are due; the check for more than 300 leaves room for a slow
    // machine.
    void faultsAreCountedAsSent()
    {
        QProcess sim;
        QSerialPort port;
        QVERIFY(start(sim, {"--rate", "400", "--peers", "2", "--seed", "9", "--bad-crc-share", "0.2",
                            "--garbage-share", "0.5", "--split", "--duration", "1.5"},
                      port));
        FrameCollector rx(port);
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitCode(), 0);
        const QString summary = lastLine(sim.readAllStandardError());
        const qint64 sent = summaryValue(summary, QStringLiteral("ranging"));
        QVERIFY2(sent > 300, qPrintable(summary));
        // Noise never hides a frame and split writes lose none: every frame sent was cut.
        QCOMPARE(qint64(rx.count(uwb::cmd::Ranging)), sent);
        // A frame with a damaged CRC is still cut and counted as a frame, so it is part of both
        // the total above and this share.
        QCOMPARE(qint64(rx.badCrc(uwb::cmd::Ranging)), summaryValue(summary, QStringLiteral("badCrc")));
        QVERIFY(rx.badCrc(uwb::cmd::Ranging) > 0);
        QVERIFY(rx.textItems() > 0);
    }

    void unplugEndsTheRun()
    {
        QProcess sim;
        QSerialPort port;
        QVERIFY(start(sim, {"--rate", "100", "--unplug-after", "400"}, port));
        FrameCollector rx(port);
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 5000);
        QCOMPARE(sim.exitCode(), 0);
        // The summary is written after an unplug too, not only after SIGTERM or at the end of the
        // duration.
        QVERIFY(lastLine(sim.readAllStandardError()).startsWith(QStringLiteral("sent ranging=")));
        QVERIFY(rx.count(uwb::cmd::Ranging) > 0);
    }

    void headroomRateRunsWithAWarning()
    {
        // Beyond the line's limit for load tests: it runs, and says first that no real line carries it.
        QProcess sim;
        QSerialPort port;
        // 36864 is 16 * 2304, so it is still accepted, while the 40000 in
        // badOptionsAreRefused_data() lies above that limit.
        QVERIFY(start(sim, {"--rate", "36864", "--peers", "8", "--unplug-after", "300"}, port));
        FrameCollector rx(port);
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 5000);
        QCOMPARE(sim.exitCode(), 0);
        // Reading empties the process's buffer, so the text is kept once for both checks: the note
        // at its start and the summary on its last line.
        const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("kavrelo-module-sim: note: --rate 36864 is above 2304 ranging "
                                               "frames/s, the most a real 921600-baud line carries")),
                 qPrintable(err));
        QVERIFY(lastLine(err.toLocal8Bit()).startsWith(QStringLiteral("sent ranging=")));
        QVERIFY(rx.count(uwb::cmd::Ranging) > 0);
    }

    void badOptionsAreRefused_data()
    {
        // The column name must match the variable in QFETCH, which looks the value up by that
        // name.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("rate above 16 times the line") << QStringList{"--rate", "40000"};
        QTest::newRow("unknown role") << QStringList{"--role", "BOSS"};
        QTest::newRow("refuse without status") << QStringList{"--refuse", "0x06"};
        QTest::newRow("share above one") << QStringList{"--bad-crc-share", "2"};
        QTest::newRow("bad peer address") << QStringList{"--peer-macs", "0x2001,zz"};
    }
    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess sim;
        // Started directly instead of through start(), which expects a terminal path. A simulator
        // that accepted the options would keep running, and waitForFinished() would then fail
        // after 5 s.
        sim.start(m_program, arguments);
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().startsWith("kavrelo-module-sim: "));
        // An empty stdout shows that the refusal came before any terminal path was printed.
        QVERIFY(sim.readAllStandardOutput().isEmpty());
    }

    // A test that crashes leaves no simulator running: here the process that started it is
    // killed outright, and the simulator ends on its own.
    void endsWhenTheProcessThatStartedItDies()
    {
        const QByteArray program = QFile::encodeName(m_program);
        const char *const argv[] = {program.constData(), "--rate", "50", "--duration", "120", nullptr};
        int lines[2];
        QCOMPARE(::pipe(lines), 0);
        const pid_t starter = ::fork();
        QVERIFY(starter >= 0);
        if (starter == 0) {
            // The test that started it, crashing later: only system calls from here on.
            const pid_t self = ::getpid();
            if (::fork() == 0) {
                simtest::endWhenParentDies();
                if (::getppid() != self)
                    ::_exit(3);
                ::dup2(lines[1], STDOUT_FILENO);
                ::close(lines[0]);
                ::close(lines[1]);
                ::execv(argv[0], const_cast<char *const *>(argv));
                ::_exit(4);
            }
            for (;;)
                ::pause();
        }
        ::close(lines[1]);
        // Running once it has said where its terminal is.
        QByteArray first;
        char c = 0;
        while (!first.endsWith('\n') && ::read(lines[0], &c, 1) == 1)
            first += c;
        QVERIFY2(first.startsWith("/dev/"), first.constData());
        QCOMPARE(::kill(starter, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(starter, &status, 0), starter);
        QVERIFY(WIFSIGNALED(status));
        // Its standard output closes when it has ended: the last writer of the pipe is gone.
        QVERIFY(::fcntl(lines[0], F_SETFL, O_NONBLOCK) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(::read(lines[0], &c, 1) == 0, 10000);
        ::close(lines[0]);
    }

    // A network on three terminals, each opened as a serial port: every module streams its own
    // frames, and the anchor's and the biased tag's reports of one exchange share the counter and
    // differ by the bias.
    void networkOnATerminalPerModule()
    {
        QProcess sim;
        const QList<simtest::NetworkTerminal> terminals = simtest::startNetwork(
            sim, {"--network", "2", "--rate", "200", "--seed", "3", "--still", "--bias-cm", "0x2001:10", "--duration", "60"},
            3);
        QCOMPARE(terminals.size(), 3);
        QCOMPARE(terminals.at(0).role, QStringLiteral("RESP"));
        QCOMPARE(terminals.at(0).mac, quint16(0x1001));
        QCOMPARE(terminals.at(1).role, QStringLiteral("INIT"));
        QCOMPARE(terminals.at(2).mac, quint16(0x2002));
        QSerialPort ports[3];
        std::vector<std::unique_ptr<FrameCollector>> rx;
        for (int i = 0; i < 3; ++i) {
            ports[i].setPortName(terminals.at(i).path);
            ports[i].setBaudRate(460800);
            QVERIFY2(ports[i].open(QIODevice::ReadWrite), qPrintable(ports[i].errorString()));
            rx.push_back(std::make_unique<FrameCollector>(ports[i]));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rx[0]->count(uwb::cmd::Ranging) >= 200 && rx[1]->count(uwb::cmd::Ranging) >= 100
                                     && rx[2]->count(uwb::cmd::Ranging) >= 100,
                                 10000);

        // The tag answers as a tag.
        QCOMPARE(ports[1].write(uwb::getConfigRequest()), qint64(8));
        QTRY_VERIFY_WITH_TIMEOUT(rx[1]->count(uwb::cmd::GetBasicRsp) == 1, 5000);
        QVERIFY(rx[0]->count(uwb::cmd::GetBasicRsp) == 0);

        QHash<int, qint32> anchorByCounter; // frame counter -> distance, for tag 0x2001
        for (const auto &f : rx[0]->frames(uwb::cmd::Ranging)) {
            uwb::RangingSample s;
            QVERIFY(uwb::readRangingSample(f.bytes, f.crcOk, s));
            QCOMPARE(int(s.deviceType), 0);
            if (s.peerMac == 0x2001)
                anchorByCounter.insert(s.frameCount, s.distanceCm);
        }
        int paired = 0;
        for (const auto &f : rx[1]->frames(uwb::cmd::Ranging)) {
            uwb::RangingSample s;
            QVERIFY(uwb::readRangingSample(f.bytes, f.crcOk, s));
            QCOMPARE(s.myMac, quint16(0x2001));
            QCOMPARE(s.peerMac, quint16(0x1001));
            if (anchorByCounter.contains(s.frameCount)) {
                QCOMPARE(s.distanceCm, anchorByCounter.value(s.frameCount) + 10);
                ++paired;
            }
        }
        QVERIFY(paired >= 90);
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("INIT 0x2002 sent ranging=")), qPrintable(err));
    }

private:
    // Starts the simulator, then opens its terminal as a serial port. On false the process may
    // still be running; the caller's QProcess ends it when it is destroyed.
    bool start(QProcess &sim, const QStringList &arguments, QSerialPort &port)
    {
        const QString path = simtest::startSimulator(sim, arguments);
        if (path.isEmpty())
            return false;
        port.setPortName(path);
        // A pseudo-terminal has no real line speed, so this value does not limit how fast frames
        // arrive.
        port.setBaudRate(460800);
        if (!port.open(QIODevice::ReadWrite)) {
            qWarning("cannot open %s: %s", qPrintable(path), qPrintable(port.errorString()));
            return false;
        }
        return true;
    }

    QString m_program;
};

// No widgets are used, but QSerialPort and QProcess signals need an event loop, which the core
// application provides without a display.
QTEST_GUILESS_MAIN(TestModuleSim)
#include "tst_modulesim.moc"
