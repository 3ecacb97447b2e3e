#include "cli/cliargs.h"

#include <cmath>

namespace uwb::cli {
namespace {

struct CommandName
{
    const char *name;
    Command command;
};
constexpr CommandName kCommands[] = {
    {"ports", Command::Ports}, {"read", Command::Read},   {"apply", Command::Apply},
    {"record", Command::Record}, {"stats", Command::Stats}, {"compare", Command::Compare},
};

// Which options each command takes.
bool takesOption(Command c, const QString &name)
{
    if (name == QLatin1String("port") || name == QLatin1String("baud"))
        return c == Command::Read || c == Command::Apply || c == Command::Record;
    if (name == QLatin1String("out"))
        return c == Command::Read || c == Command::Record;
    if (name == QLatin1String("seconds"))
        return c == Command::Record;
    if (name == QLatin1String("reference-m"))
        return c == Command::Stats;
    if (name == QLatin1String("json"))
        return c == Command::Stats || c == Command::Compare;
    return false;
}

bool isFlag(const QString &name)
{
    return name == QLatin1String("json");
}

QString commandName(Command c)
{
    for (const CommandName &n : kCommands) {
        if (n.command == c)
            return QLatin1String(n.name);
    }
    return {};
}

bool applyOption(CliRequest &r, const QString &name, const QString &value)
{
    bool ok = true;
    if (name == QLatin1String("port")) {
        r.port = value;
        ok = !value.isEmpty();
    } else if (name == QLatin1String("baud")) {
        r.baud = value.toInt(&ok);
        ok = ok && r.baud > 0;
    } else if (name == QLatin1String("out")) {
        r.out = value;
        ok = !value.isEmpty();
    } else if (name == QLatin1String("seconds")) {
        r.seconds = value.toDouble(&ok);
        ok = ok && std::isfinite(r.seconds) && r.seconds > 0;
    } else if (name == QLatin1String("reference-m")) {
        r.referenceM = value.toDouble(&ok);
        ok = ok && std::isfinite(r.referenceM);
        r.hasReference = ok;
    } else if (name == QLatin1String("json")) {
        r.json = true;
    }
    if (!ok)
        r.error = QStringLiteral("invalid value for --%1: %2").arg(name, value);
    return ok;
}

} // namespace

CliRequest parseCliArguments(const QStringList &arguments)
{
    CliRequest r;
    if (arguments.isEmpty()) {
        r.error = QStringLiteral("no command given");
        return r;
    }
    const QString first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        r.command = Command::Help;
        return r;
    }
    if (first == QLatin1String("--version")) {
        r.command = Command::Version;
        return r;
    }
    for (const CommandName &n : kCommands) {
        if (first == QLatin1String(n.name))
            r.command = n.command;
    }
    if (r.command == Command::None) {
        r.error = QStringLiteral("unknown command: %1").arg(first);
        return r;
    }
    QStringList positional;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            r.command = Command::Help;
            return r;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            positional.append(arg);
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (!takesOption(r.command, name)) {
            r.error = QStringLiteral("%1 takes no option --%2").arg(commandName(r.command), name);
            return r;
        }
        if (!isFlag(name) && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                r.error = QStringLiteral("--%1 needs a value").arg(name);
                return r;
            }
            value = arguments.at(++i);
        }
        if (!applyOption(r, name, value))
            return r;
    }

    const int files = r.command == Command::Compare                                    ? 2
                      : r.command == Command::Apply || r.command == Command::Stats ? 1
                                                                                   : 0;
    if (positional.size() > files) {
        r.error = QStringLiteral("unexpected argument: %1").arg(positional.value(files));
        return r;
    }
    if (positional.size() < files) {
        r.error = files == 2 ? QStringLiteral("compare needs two FILEs")
                             : QStringLiteral("%1 needs a FILE").arg(commandName(r.command));
        return r;
    }
    r.file = positional.value(0);
    r.secondFile = positional.value(1);
    const bool needsPort = r.command == Command::Read || r.command == Command::Apply || r.command == Command::Record;
    if (needsPort && r.port.isEmpty())
        r.error = QStringLiteral("%1 needs --port PATH").arg(commandName(r.command));
    else if (r.command == Command::Record && r.out.isEmpty())
        r.error = QStringLiteral("record needs --out FILE");
    return r;
}

QString usageText()
{
    return QStringLiteral("usage: kavrelo-cli ports\n"
                          "       kavrelo-cli read   --port PATH [--baud N] [--out FILE]\n"
                          "       kavrelo-cli apply  --port PATH [--baud N] FILE\n"
                          "       kavrelo-cli record --port PATH [--baud N] --out FILE [--seconds N]\n"
                          "       kavrelo-cli stats  FILE [--reference-m D] [--json]\n"
                          "       kavrelo-cli compare FILE FILE [--json]\n"
                          "       kavrelo-cli --help | --version\n");
}

QString helpText()
{
    return usageText()
           + QStringLiteral(
               "\n"
               "Reads, configures and records a UWB ranging module on a serial port, without a display.\n"
               "\n"
               "Commands:\n"
               "  ports    one line per serial port: path, description, manufacturer, serial number and\n"
               "           USB VID:PID, separated by tabs (empty where unknown)\n"
               "  read     reads the module's configuration and writes it as a configuration file (JSON,\n"
               "           the STS key never included) to FILE or standard output\n"
               "  apply    reads the module, imports FILE over it, sends the nine SET commands, reads\n"
               "           back and names every field that differs; the module keeps its own STS key,\n"
               "           EUI and firmware fields\n"
               "  record   records the accepted ranging frames to a 21-column CSV file until Ctrl+C or\n"
               "           --seconds; a progress line on standard error once a second\n"
               "  stats    per anchor, tag and item: count, mean, std, min, max, p50, p95 of a recording\n"
               "           (CSV, or JSON with --json; bias and rmse of distance_m with --reference-m)\n"
               "  compare  both ends of every anchor-tag pair with its anchor end in one recording and\n"
               "           its tag end in the other: pairs matched, mean, std and p95 of |tag - anchor|\n"
               "           distance, mean receive-time offset (CSV, or JSON with --json); how the\n"
               "           exchanges were paired goes to standard error\n"
               "\n"
               "Options:\n"
               "  --port PATH        serial port, e.g. /dev/ttyUSB0\n"
               "  --baud N           baud rate (default 460800)\n"
               "  --out FILE         output file\n"
               "  --seconds N        record for N seconds\n"
               "  --reference-m D    true distance in metres, for bias and rmse\n"
               "  --json             stats or compare as a JSON array\n"
               "\n"
               "Exit codes:\n"
               "  0  success\n"
               "  1  usage error\n"
               "  2  a port or file cannot be opened or read\n"
               "  3  a readback differs\n"
               "  4  the module did not answer in time\n");
}

} // namespace uwb::cli
