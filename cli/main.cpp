// kavrelo-cli: reads, configures and records the module from a script, with no display.

#include "cli/clicommands.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrelo-cli"));
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return uwb::cli::ExitCannotOpen;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const uwb::cli::CliOutput io{out, err, isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1};
    return uwb::cli::runCli(arguments, io);
}
