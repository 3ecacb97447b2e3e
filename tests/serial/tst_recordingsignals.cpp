// A recording of a live stream when its program is told to end or is killed: a child process
// (this binary in its recording mode: the threaded link, the sample hub and the recorder, as the
// window has them) records the simulator's stream. SIGTERM ends it cleanly: every accepted sample
// it received is in the file. SIGKILL gives it no chance: the file still ends in a whole row no
// more than a second before the kill.

#include "../support/simprocess.h"

#include "link/samplehub.h"
#include "link/seriallink.h"
#include "link/seriallinkthread.h"
#include "position/positionrecorder.h"
#include "cli/signalpipe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const char *const kChildMode = "--record-child";

// The child: records `port` to `path` until SIGTERM; its log goes under `logDir`.
int runRecordingChild(const QString &port, const QString &path, const QString &logDir)
{
    uwb::SampleHub hub;
    auto thread = std::make_unique<uwb::SerialLinkThread>(std::make_unique<uwb::SerialLink>(logDir));
    uwb::SerialLink *link = thread->link();
    link->setLogApplicationDirectory(logDir);
    link->setSampleHub(&hub, hub.addModule());
    auto recorder = std::make_unique<PositionRecorder>();
    recorder->attachToHub(&hub);
    recorder->start(path);
    if (!recorder->isRecording())
        return 2;
    uwb::cli::SignalPipe signalPipe;
    if (!signalPipe.install())
        return 3;
    QObject::connect(&signalPipe, &uwb::cli::SignalPipe::interrupted, qApp, &QCoreApplication::quit);
    thread->start();
    bool opened = false;
    uwb::SerialSettings settings;
    settings.portName = port;
    thread->call([&] {
        link->start(false);
        opened = link->open(settings);
    });
    if (!opened)
        return 4;
    std::fputs("recording\n", stdout);
    std::fflush(stdout);
    const int code = QCoreApplication::exec();
    // As the window ends: the link stops first, then the recorder writes what it holds.
    thread.reset();
    recorder.reset();
    return code;
}

struct Row {
    qint64 receivedMs = 0;
    bool whole = false;
};

QList<Row> rowsOf(const QString &path, bool *endsWhole)
{
    QFile file(path);
    QList<Row> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray bytes = file.readAll();
    *endsWhole = bytes.endsWith('\n');
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QList<QByteArray> fields = lines.at(i).split(',');
        rows.append({fields.value(1).toLongLong(), fields.size() == 21});
    }
    return rows;
}

// The accepted samples among the "[RANGE]" lines of the child's log.
int acceptedInLog(const QString &logDir)
{
    int accepted = 0;
    const QDir logs(logDir + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray line : file.readAll().split('\n')) {
            line = line.trimmed();
            if (line.contains("] [RANGE] ") && line.contains(" ERR=0X0000 ") && line.endsWith("CRC=OK")
                && !line.contains(" DIST=0.00M "))
                ++accepted;
        }
    }
    return accepted;
}

} // namespace

class TestRecordingSignals : public QObject
{
    Q_OBJECT

    struct Child {
        QProcess process;
        QString path;
        QTemporaryDir logDir;

        bool start(const QString &port, const QString &recording)
        {
            path = recording;
            process.setProgram(QCoreApplication::applicationFilePath());
            process.setArguments({QString::fromLatin1(kChildMode), port, recording, logDir.path()});
            process.start();
            return process.waitForStarted(5000) && process.waitForReadyRead(10000)
                && process.readAllStandardOutput().startsWith("recording");
        }
        int rows()
        {
            bool whole = false;
            return int(rowsOf(path, &whole).size());
        }
    };

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
    }

    void anEndedRecordingKeepsItsRows_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("seed");
        QTest::newRow("SIGTERM: every accepted sample") << int(SIGTERM) << QStringLiteral("41");
        QTest::newRow("SIGKILL: all but the last second") << int(SIGKILL) << QStringLiteral("42");
    }
    void anEndedRecordingKeepsItsRows()
    {
        QFETCH(int, signal);
        QFETCH(QString, seed);
        simtest::Simulator sim;
        QVERIFY(sim.start({"--rate", "2304", "--peers", "8", "--seed", seed}));
        QTemporaryDir dir;
        Child child;
        QVERIFY(child.start(sim.path(), dir.filePath(QStringLiteral("ended.csv"))));
        QTRY_VERIFY_WITH_TIMEOUT(child.rows() > 1000, 10000);
        const qint64 endedMs = QDateTime::currentMSecsSinceEpoch();
        ::kill(pid_t(child.process.processId()), signal);
        QVERIFY(child.process.waitForFinished(10000));

        bool whole = false;
        const QList<Row> rows = rowsOf(child.path, &whole);
        QVERIFY(whole);
        QVERIFY(!rows.isEmpty());
        for (const Row &row : rows)
            QVERIFY(row.whole);
        if (signal == SIGTERM) {
            QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.process.exitCode(), 0);
            // Every accepted sample the child's link received and logged is a row of the file.
            QCOMPARE(int(rows.size()), acceptedInLog(child.logDir.path()));
        } else {
            QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
            const qint64 lostMs = endedMs - rows.last().receivedMs;
            QVERIFY2(lostMs <= 1000, qPrintable(QStringLiteral("the file ends %1 ms before the kill").arg(lostMs)));
        }
    }
};

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], kChildMode) == 0) {
        QCoreApplication app(argc, argv);
        return runRecordingChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                 QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestRecordingSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingsignals.moc"
