#pragma once

// The command line of kavrelo-cli: one command and its options. Every command and every option
// is one row of the tables in cliargs.cpp, with its help; the parser, the global help, each
// command's --help and the shell completion are all made from those rows. A new option is a
// row in kOptions (its value written into a field below) and its name in its commands' rows; a
// new command is a row in kCommands, a Command and its case in runCli.

#include <QString>
#include <QStringList>

#include <optional>

namespace uwb::cli {

// Exit codes: scripts test them.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,     // the command line is wrong, or an existing file would be overwritten
    ExitCannotOpen = 2, // a port or file cannot be opened, read or written; the port was lost
    ExitReadback = 3,  // a readback differs from what was applied
    ExitTimeout = 4,   // the module did not answer in time
};

enum class Command { None, Help, Version, Ports, Read, Apply, Record, Stats, Compare, Stream, Describe };

// The name standing for standard input (apply, stats) or standard output (read, record).
inline QString standardStreamName()
{
    return QStringLiteral("-");
}

struct CliRequest
{
    Command command = Command::None;
    bool commandHelp = false; // COMMAND --help: that command's help instead of running it
    QString port;            // the first --port
    QStringList ports;       // stream: every --port
    int baud = 0;            // 0: the default
    QString out;             // read, record; "-": standard output
    QString file;            // apply, stats, compare (the first); "-": standard input
    QString secondFile;      // compare
    double seconds = 0;      // record; 0: until interrupted
    bool hasReference = false;
    double referenceM = 0;   // stats --reference-m
    std::optional<double> referenceAzimuthDeg;   // stats --reference-azimuth-deg
    std::optional<double> referenceElevationDeg; // stats --reference-elevation-deg
    QString points;          // stats --points: a points file
    bool json = false;       // ports, stats, compare --json
    bool man = false;        // describe --man
    bool force = false;      // an existing --out file may be replaced
    bool quiet = false;      // no progress
    QStringList to;          // stream, record: output URLs
    int qos = 0;             // MQTT outputs
    QString caFile;          // mqtts outputs
    QString error;           // set when the command line is wrong
};

// `arguments` without the program name.
CliRequest parseCliArguments(const QStringList &arguments);

QString usageText();   // the synopsis of every command
QString helpText();    // synopsis, commands, common options and exit codes
// One command's synopsis and where its help is, after a usage error; the global synopsis for
// no command.
QString commandUsageText(Command command);
// One command's usage, description, options and example.
QString commandHelpText(Command command);
QString commandName(Command command);

// The command names, and the options one command takes ("--port", ...), for completion.
QStringList commandNames();
QStringList commandOptionNames(Command command);
// Options whose value is a file or a port path (completed as such).
bool optionTakesPath(const QString &option);
bool optionTakesValue(const QString &option);

} // namespace uwb::cli
