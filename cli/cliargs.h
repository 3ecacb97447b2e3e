#pragma once

// The command line of kavrelo-cli: one command and its options.

#include <QString>
#include <QStringList>

namespace uwb::cli {

// Exit codes: scripts test them.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,     // the command line is wrong
    ExitCannotOpen = 2, // a port or file cannot be opened or read
    ExitReadback = 3,  // a readback differs from what was applied
    ExitTimeout = 4,   // the module did not answer in time
};

enum class Command { None, Help, Version, Ports, Read, Apply, Record, Stats, Compare };

struct CliRequest
{
    Command command = Command::None;
    QString port;
    int baud = 0;            // 0: the default
    QString out;             // read, record
    QString file;            // apply, stats, compare (the first)
    QString secondFile;      // compare
    double seconds = 0;      // record; 0: until interrupted
    bool hasReference = false;
    double referenceM = 0;   // stats --reference-m
    bool json = false;       // stats, compare --json
    QString error;           // set when the command line is wrong
};

// `arguments` without the program name.
CliRequest parseCliArguments(const QStringList &arguments);

QString usageText();   // the synopsis
QString helpText();    // synopsis, commands, options and exit codes

} // namespace uwb::cli
