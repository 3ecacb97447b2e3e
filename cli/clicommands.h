#pragma once

// The commands of kavrelo-cli. Each writes its results to `out` and its messages to `err` and
// returns the exit code; serial commands run this thread's event loop while they wait.

#include "cli/cliargs.h"

#include <QString>
#include <QStringList>

class QIODevice;

namespace uwb::cli {

struct CliOutput
{
    QIODevice &out;
    QIODevice &err;
    void line(const QString &text) const;     // to out
    void message(const QString &text) const;  // "kavrelo-cli: " + text to err
};

// `arguments` without the program name.
int runCli(const QStringList &arguments, const CliOutput &io);

int runPorts(const CliOutput &io);
int runRead(const CliRequest &request, const CliOutput &io);
int runApply(const CliRequest &request, const CliOutput &io);
int runRecord(const CliRequest &request, const CliOutput &io);
int runStats(const CliRequest &request, const CliOutput &io);
int runCompare(const CliRequest &request, const CliOutput &io);

} // namespace uwb::cli
