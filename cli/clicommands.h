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
    bool outIsTerminal = false; // a person reads standard output: headers
    bool errIsTerminal = false; // and standard error: progress rewritten in place
    void line(const QString &text) const;     // to out
    void message(const QString &text) const;  // "kavrelo-cli: " + text to err
    // A progress line to err: rewritten in place on a terminal (ending with the run's `last`),
    // one whole line each time otherwise.
    void progress(const QString &text, bool last) const;
};

// `arguments` without the program name.
int runCli(const QStringList &arguments, const CliOutput &io);

int runPorts(const CliRequest &request, const CliOutput &io);
int runRead(const CliRequest &request, const CliOutput &io);
int runApply(const CliRequest &request, const CliOutput &io);
int runRecord(const CliRequest &request, const CliOutput &io);
int runStats(const CliRequest &request, const CliOutput &io);
int runCompare(const CliRequest &request, const CliOutput &io);
int runDescribe(const CliRequest &request, const CliOutput &io);
int runStream(const CliRequest &request, const CliOutput &io);
// record with several --port: a session folder, one recording per module.
int runSessionRecord(const CliRequest &request, const CliOutput &io);

// Why `path` may not be written: it exists and `force` is not given ("... exists; --force
// replaces it"); empty when it may.
QString refusedOverwrite(const QString &path, bool force);

} // namespace uwb::cli
