// The installed program answers --help and --version on a machine without any display (no
// DISPLAY, no WAYLAND_DISPLAY, no platform chosen) and refuses unknown options with exit 1.

#include "kavreloversion.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

// The defaults describe a failure, so a program that never started or timed out fails the first
// check of each test that runs it.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs the program to its end and collects its exit and both outputs. If it does not start within
// 30 seconds or finish within 60, it is killed and the default Run is returned.
Run runWithoutDisplay(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables are removed from a copy of the environment, so the test's own process keeps
    // them.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("KAVRELO_APP"), arguments);
    Run run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        // Waiting after the kill lets the process end before QProcess is destroyed.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An unset variable reads as an empty path, which does not exist. A failure in
        // initTestCase makes Qt Test skip the other tests, so they do not each fail on a missing
        // program.
        QVERIFY2(QFile::exists(qEnvironmentVariable("KAVRELO_APP")), "KAVRELO_APP names no program");
    }

    void help()
    {
        const Run run = runWithoutDisplay({QStringLiteral("--help")});
        // The status comes first because the exit code means nothing after a crash.
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("Usage: kavrelo")), qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("--version")));
        QCOMPARE(run.err, QString());
    }

    void version()
    {
        const Run run = runWithoutDisplay({QStringLiteral("--version")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // The whole output is compared, so an extra line would fail; the macro is joined to the
        // literals at compile time.
        QCOMPARE(run.out, QStringLiteral("kavrelo " KAVRELO_VERSION "\n"));
    }

    void unknownOption()
    {
        const Run run = runWithoutDisplay({QStringLiteral("--no-such-option")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        // The message and the usage text go to the error output, and standard output stays empty
        // for scripts that read it.
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(QLatin1String("unknown option '--no-such-option'")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("Usage: kavrelo")), qPrintable(run.err));
    }
};

// A QCoreApplication is enough here, so the test itself can also run without a display.
QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
