#pragma once

// The program's own command line, read before the GUI starts so that --help and --version
// answer on a machine without a display. Qt's standard GUI options (-platform, -style, ...)
// are let through for QApplication to take.

#include <QString>
#include <QStringList>

namespace app {

enum class StartAction {
    RunWindow, // no option of ours: start the window
    ShowHelp,
    ShowVersion,
    UsageError,
};

struct StartRequest
{
    StartAction action = StartAction::RunWindow;
    QString error; // why the command line was refused (UsageError only)
    QStringList ports; // --port, in the order given: opened at start
};

// `arguments` as main() got them, the program's name first.
StartRequest parseStartArguments(const QStringList &arguments);

QString usageLine();
QString helpText();
QString versionText(const QString &version);

// Prints what `request` asks for (help and version on standard output, a refusal with the
// usage line on standard error) and returns the exit status: 0, or 1 for a usage error.
int answerStartRequest(const StartRequest &request, const QString &version);

} // namespace app
