// kavrelo-cli: reads, configures and records the module from a script, with no display.

#include "cli/clicommands.h"
#include "link/checkedwrite.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrelo-cli"));
    // A reader that goes away (`| head`) becomes a failed write to notice, not a killed process.
    uwb::ignoreBrokenPipeSignal();
    uwb::CheckedOutputDevice out(STDOUT_FILENO);
    uwb::CheckedOutputDevice err(STDERR_FILENO);
    if (!out.open(QIODevice::WriteOnly) || !err.open(QIODevice::WriteOnly))
        return uwb::cli::ExitCannotOpen;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const uwb::cli::CliOutput io{out, err, isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1};
    const int code = uwb::cli::runCli(arguments, io);
    if (!out.failed())
        return code;
    // What was to be printed did not all arrive: never a success. A closed pipe ends quietly, as
    // other tools do when their reader is gone.
    if (!out.readerGone())
        io.message(QStringLiteral("cannot write standard output: %1").arg(out.failure()));
    return uwb::cli::ExitCannotOpen;
}
