#pragma once

// kavrelo-cli as a script runs it: the real program, its exit code, standard output and error.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace clitest {

// ctest sets KAVRELO_CLI to the program's path.
inline QString cliProgram()
{
    return qEnvironmentVariable("KAVRELO_CLI");
}

struct CliRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end with `input` on its standard input; the event loop of the caller
// is not needed. A run that does not end within `timeoutMs` is killed and reported as not
// finished.
inline CliRun runCli(const QStringList &arguments, int timeoutMs = 30000, const QByteArray &input = {})
{
    CliRun run;
    QProcess p;
    p.start(cliProgram(), arguments);
    if (!p.waitForStarted(5000))
        return run;
    p.write(input);
    p.closeWriteChannel();
    run.finished = p.waitForFinished(timeoutMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

inline QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace clitest
