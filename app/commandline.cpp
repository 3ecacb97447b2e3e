#include "app/commandline.h"

#include <cstdio>

namespace app {
namespace {

// Qt's GUI options that take a value, as "-name value" or "-name=value".
const char *const kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "title", "name", "icon", "style", "stylesheet",
    "visual", "qmljsdebugger",
};
// Qt's GUI options without a value.
const char *const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Takes the table by reference so its length N is deduced and a table can grow without a count to
// update. The match is exact and case-sensitive.
template <size_t N>
bool listed(const char *const (&names)[N], const QString &name)
{
    for (const char *candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

StartRequest parseStartArguments(const QStringList &arguments)
{
    bool help = false;
    bool version = false;
    QStringList ports;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            version = true;
            continue;
        }
        if (argument == QLatin1String("--port")) {
            if (i + 1 >= arguments.size())
                return {StartAction::UsageError, QStringLiteral("option '--port' needs a value"), {}};
            ports.append(arguments.at(++i));
            continue;
        }
        if (argument.startsWith(QLatin1String("--port="))) {
            const QString port = argument.mid(7);
            if (port.isEmpty())
                return {StartAction::UsageError, QStringLiteral("option '--port' needs a value"), {}};
            ports.append(port);
            continue;
        }
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            return {StartAction::UsageError, QStringLiteral("unexpected argument '%1'").arg(argument), {}};
        // Qt reads "-name" and "--name" alike.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (listed(kQtFlags, name) && !valueAttached)
            continue;
        if (listed(kQtValueOptions, name)) {
            if (valueAttached)
                continue;
            if (i + 1 < arguments.size()) {
                ++i;
                continue;
            }
            return {StartAction::UsageError, QStringLiteral("option '%1' needs a value").arg(argument), {}};
        }
        return {StartAction::UsageError, QStringLiteral("unknown option '%1'").arg(argument), {}};
    }
    if (help)
        return {StartAction::ShowHelp, QString(), {}};
    if (version)
        return {StartAction::ShowVersion, QString(), {}};
    return {StartAction::RunWindow, QString(), ports};
}

QString usageLine()
{
    return QStringLiteral("Usage: kavrelo [--help] [--version] [--port PATH]... [Qt options]\n");
}

QString helpText()
{
    return usageLine()
           + QStringLiteral(
               "Desktop tool for an ultra-wideband ranging and angle-of-arrival module on a serial port:\n"
               "it shows the traffic and the peers live, plots, decodes and records the samples, replays\n"
               "recordings and reads and writes the module's configuration. The ports are chosen in the\n"
               "window, or given with --port.\n"
               "\n"
               "Options:\n"
               "  -h, --help     Show this help and exit.\n"
               "  -v, --version  Show the version and exit.\n"
               "  --port PATH    Open this serial port at start; repeat it for up to 8 modules.\n"
               "\n"
               "Qt's standard options (-platform NAME, -style NAME, -reverse, ...) are passed on to Qt.\n"
               "See kavrelo(1); kavrelo-module-sim(1) simulates a module on a pseudo-terminal.\n");
}

QString versionText(const QString &version)
{
    return QStringLiteral("kavrelo %1\n").arg(version);
}

int answerStartRequest(const StartRequest &request, const QString &version)
{
    switch (request.action) {
    case StartAction::ShowHelp:
        print(stdout, helpText());
        return 0;
    case StartAction::ShowVersion:
        print(stdout, versionText(version));
        return 0;
    case StartAction::UsageError:
        print(stderr, QStringLiteral("kavrelo: %1\n").arg(request.error) + usageLine()
                          + QStringLiteral("Try 'kavrelo --help' for more information.\n"));
        return 1;
    case StartAction::RunWindow:
        break;
    }
    return 0;
}

} // namespace app
