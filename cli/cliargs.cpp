#include "cli/cliargs.h"

#include "link/moduledefaults.h"

#include <cmath>

namespace uwb::cli {
namespace {

using Setter = bool (*)(CliRequest &request, const QString &value);

struct OptionSpec
{
    const char *name;
    const char *value; // the value's placeholder in the help; nullptr for a flag
    const char *help;
    Setter set;        // false: the value is not valid
};

bool positiveNumber(const QString &value, double *out)
{
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok && std::isfinite(*out) && *out > 0;
}

bool finiteNumber(const QString &value, std::optional<double> *out)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The --baud help below names the port's default speed.
static_assert(uwb::kDefaultBaud == 460800, "the --baud help text names the default baud rate");

const OptionSpec kOptions[] = {
    {"port", "PATH", "serial port, e.g. /dev/ttyUSB0 (stream, record: once per module)",
     [](CliRequest &r, const QString &v) {
         if (r.ports.isEmpty())
             r.port = v;
         r.ports.append(v);
         return !v.isEmpty();
     }},
    {"baud", "N", "baud rate (default 460800)",
     [](CliRequest &r, const QString &v) {
         bool ok = false;
         r.baud = v.toInt(&ok);
         return ok && r.baud > 0;
     }},
    {"out", "FILE", "write to FILE; - for standard output",
     [](CliRequest &r, const QString &v) {
         r.out = v;
         return !v.isEmpty();
     }},
    {"force", nullptr, "replace an existing --out FILE",
     [](CliRequest &r, const QString &) { return r.force = true; }},
    {"seconds", "N", "stop after N seconds (default: at Ctrl+C)",
     [](CliRequest &r, const QString &v) { return positiveNumber(v, &r.seconds); }},
    {"quiet", nullptr, "no progress on standard error (errors still are)",
     [](CliRequest &r, const QString &) { return r.quiet = true; }},
    {"reference-m", "D", "true distance in metres, for bias and rmse",
     [](CliRequest &r, const QString &v) {
         bool ok = false;
         r.referenceM = v.toDouble(&ok);
         return r.hasReference = ok && std::isfinite(r.referenceM);
     }},
    {"reference-azimuth-deg", "A", "true azimuth in degrees",
     [](CliRequest &r, const QString &v) { return finiteNumber(v, &r.referenceAzimuthDeg); }},
    {"reference-elevation-deg", "E", "true elevation in degrees",
     [](CliRequest &r, const QString &v) { return finiteNumber(v, &r.referenceElevationDeg); }},
    {"points", "POINTS.csv",
     "the test's points: from,to,reference_m,reference_azimuth_deg,\n"
     "reference_elevation_deg (times in ms since the epoch or as the\n"
     "recording's first column; empty references take the options')",
     [](CliRequest &r, const QString &v) {
         r.points = v;
         return !v.isEmpty();
     }},
    {"man", nullptr, "as a section of a manual page (roff)",
     [](CliRequest &r, const QString &) { return r.man = true; }},
    {"json", nullptr, "JSON output",
     [](CliRequest &r, const QString &) { return r.json = true; }},
    {"to", "URL",
     "an output, once per output: mqtt://[user@]host[:port]/PREFIX\n"
     "(topic PREFIX/<module MAC>/ranging), mqtts://... (TLS) or\n"
     "udp://host:port; the MQTT password is read from KAVRELO_MQTT_PASSWORD",
     [](CliRequest &r, const QString &v) {
         r.to.append(v);
         return !v.isEmpty();
     }},
    {"qos", "0|1", "MQTT quality of service (default 0)",
     [](CliRequest &r, const QString &v) {
         bool ok = false;
         r.qos = v.toInt(&ok);
         return ok && (r.qos == 0 || r.qos == 1);
     }},
    {"cafile", "FILE", "CA certificates (PEM) for mqtts instead of the system's",
     [](CliRequest &r, const QString &v) {
         r.caFile = v;
         return !v.isEmpty();
     }},
};

struct CommandSpec
{
    const char *name;
    Command command;
    const char *options;     // the options it takes, space-separated, in the synopsis's order
    const char *required;    // those of them it cannot do without
    const char *operand;     // its operands ("FILE", "FILE FILE"), or nullptr
    const char *summary;     // one line for the global help
    const char *description; // for its own --help
    const char *example;
};

const CommandSpec kCommands[] = {
    {"ports", Command::Ports, "json", "", nullptr, "lists the serial ports",
     "Lists the serial ports: path, description, manufacturer, serial number and USB VID:PID, one\n"
     "port a line, separated by tabs (empty where unknown); a header line first when standard\n"
     "output is a terminal. --json: a JSON array of objects with those fields.\n",
     "kavrelo-cli ports --json"},
    {"read", Command::Read, "port baud out force", "port", nullptr,
     "writes the module's configuration as a configuration file",
     "Reads the module's configuration and writes it as a configuration file (JSON, the STS key\n"
     "never included) to --out FILE, or to standard output without --out or with --out -.\n"
     "An existing FILE is replaced only with --force.\n",
     "kavrelo-cli read --port /dev/ttyUSB0 --out golden.json"},
    {"apply", Command::Apply, "port baud", "port", "FILE",
     "applies a configuration file to the module and reads it back",
     "Reads the module, imports FILE over it (- : standard input), sends the nine SET commands,\n"
     "reads back and names every field that differs. The module keeps its own STS key, EUI and\n"
     "firmware fields. One line per command sent, with its name and the module's answer.\n",
     "kavrelo-cli apply --port /dev/ttyUSB0 golden.json"},
    {"record", Command::Record, "port baud out seconds force quiet to qos cafile", "port out", nullptr,
     "records the accepted ranging frames to a CSV file",
     "Records the accepted ranging frames (good CRC, no error code, a distance) to a 21-column\n"
     "CSV file until Ctrl+C or --seconds. --out - writes the CSV to standard output. An existing\n"
     "FILE is replaced only with --force. Progress goes to standard error: rewritten in place on\n"
     "a terminal, one line a second otherwise; --quiet drops it. With --to, each recorded frame\n"
     "also goes to the outputs, as stream sends it. With --port given more than once, --out is a\n"
     "session folder (made when missing): one recording per module, uwb_position_frames_<port>.csv,\n"
     "each with the same 21 columns; an existing file there is replaced only with --force.\n",
     "kavrelo-cli record --port /dev/ttyUSB0 --out run.csv --seconds 60"},
    {"stream", Command::Stream, "port baud to seconds qos cafile quiet", "port to", nullptr,
     "sends the accepted ranging frames to MQTT or UDP outputs",
     "Sends each accepted ranging frame of every --port, as one JSON object (the recording's\n"
     "columns plus module, role and timestamp in seconds), to every --to output until Ctrl+C or\n"
     "--seconds. MQTT: topic PREFIX/<module MAC>/ranging, and PREFIX/<module MAC>/status\n"
     "retained, \"online\" while connected, \"offline\" after. UDP: one object per datagram.\n"
     "Exit 2 when no output can be reached at the start; an output lost later is reported and\n"
     "tried again (1 s, then doubling up to 30 s) while the others go on.\n",
     "kavrelo-cli stream --port /dev/ttyACM0 --to mqtt://localhost/lab"},
    {"stats", Command::Stats, "reference-m reference-azimuth-deg reference-elevation-deg points json", "", "FILE",
     "statistics of a recording",
     "Per anchor, tag and item: count, mean, std, min, max, p50 and p95 of a recording (FILE,\n"
     "or - for standard input), as CSV, or as a JSON array with --json; bias and rmse of\n"
     "distance_m with --reference-m, of both azimuths and both elevations with the angle\n"
     "references; with --points, the same per point of the test, each a time range with its\n"
     "references.\n",
     "kavrelo-cli stats run.csv --reference-m 5.000"},
    {"describe", Command::Describe, "json man", "", nullptr,
     "lists every key of a configuration file with its type, unit, range and codes",
     "Lists every key of the configuration file that read writes and apply reads: its type, unit,\n"
     "range, the meaning of each code, the SET packet that writes it (none: apply leaves it as\n"
     "the module has it) and what it is for. The same tables fill the configuration form.\n",
     "kavrelo-cli describe | less"},
    {"compare", Command::Compare, "json", "", "FILE FILE",
     "both ends of every anchor-tag pair across two recordings",
     "Both ends of every anchor-tag pair with its anchor end in one recording and its tag end in\n"
     "the other: pairs matched, mean, std and p95 of |tag - anchor| distance, mean receive-time\n"
     "offset (CSV, or JSON with --json); how the exchanges were paired goes to standard error.\n",
     "kavrelo-cli compare anchor.csv tag.csv"},
};

const QLatin1String kHelpOption("help");

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const OptionSpec *findOption(const QString &name)
{
    for (const OptionSpec &o : kOptions) {
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

const CommandSpec *findCommand(Command c)
{
    for (const CommandSpec &s : kCommands) {
        if (s.command == c)
            return &s;
    }
    return nullptr;
}

QString optionSynopsis(const OptionSpec &o)
{
    QString text = QStringLiteral("--") + QLatin1String(o.name);
    if (o.value)
        text += QLatin1Char(' ') + QLatin1String(o.value);
    return text;
}

// "kavrelo-cli NAME [--opt V] ... OPERAND", wrapped under its first option past 96 columns;
// `lead` is what stands before it on its first line ("usage: ").
QString commandSynopsis(const CommandSpec &c, int lead = 7)
{
    const QStringList required = words(c.required);
    QStringList parts;
    for (const QString &name : words(c.options)) {
        const OptionSpec *o = findOption(name);
        if (!o)
            continue;
        parts.append(required.contains(name) ? optionSynopsis(*o) : QStringLiteral("[%1]").arg(optionSynopsis(*o)));
    }
    if (c.operand)
        parts.append(QLatin1String(c.operand));
    QString text = QStringLiteral("kavrelo-cli ") + QLatin1String(c.name);
    const int indent = lead + int(text.size()) + 1;
    int column = lead + int(text.size());
    for (const QString &part : std::as_const(parts)) {
        if (column + 1 + part.size() > 96) {
            text += QLatin1Char('\n') + QString(indent - 1, QLatin1Char(' '));
            column = indent - 1;
        }
        text += QLatin1Char(' ') + part;
        column += 1 + int(part.size());
    }
    return text;
}

QString optionLines(const QStringList &names)
{
    int width = 0;
    for (const QString &name : names) {
        if (const OptionSpec *o = findOption(name))
            width = qMax(width, int(optionSynopsis(*o).size()));
    }
    width = qMax(width, 6);
    QString text;
    for (const QString &name : names) {
        if (const OptionSpec *o = findOption(name)) {
            const QString help = QLatin1String(o->help);
            text += QStringLiteral("  %1  %2\n")
                        .arg(optionSynopsis(*o), -width)
                        .arg(QString(help).replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(width + 4, QLatin1Char(' '))));
        }
    }
    text += QStringLiteral("  %1  this help\n").arg(QStringLiteral("--help"), -width);
    return text;
}

} // namespace

QString commandName(Command c)
{
    const CommandSpec *s = findCommand(c);
    return s ? QLatin1String(s->name) : QString();
}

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
        // "help COMMAND" is "COMMAND --help".
        if (arguments.size() > 1) {
            for (const CommandSpec &s : kCommands) {
                if (arguments.at(1) == QLatin1String(s.name)) {
                    r.command = s.command;
                    r.commandHelp = true;
                }
            }
        }
        return r;
    }
    if (first == QLatin1String("--version")) {
        r.command = Command::Version;
        return r;
    }
    const CommandSpec *entry = nullptr;
    for (const CommandSpec &s : kCommands) {
        if (first == QLatin1String(s.name))
            entry = &s;
    }
    if (!entry) {
        r.error = QStringLiteral("unknown command: %1").arg(first);
        return r;
    }
    r.command = entry->command;
    const QStringList takes = words(entry->options);
    QStringList positional;
    QStringList given;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            r.commandHelp = true;
            r.error.clear();
            return r;
        }
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            positional.append(arg); // "-" included: the standard stream
            continue;
        }
        if (arg.size() == 2) {
            optionsEnded = true;
            continue;
        }
        if (!r.error.isEmpty())
            continue; // a later --help still wins
        QString name = arg.mid(2);
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        const OptionSpec *option = takes.contains(name) ? findOption(name) : nullptr;
        if (!option) {
            r.error = QStringLiteral("%1 takes no option --%2").arg(QLatin1String(entry->name), name);
            continue;
        }
        if (!option->value && inlineValue) {
            r.error = QStringLiteral("--%1 takes no value").arg(name);
            continue;
        }
        if (option->value && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                r.error = QStringLiteral("--%1 needs a value").arg(name);
                continue;
            }
            value = arguments.at(++i);
        }
        if (!option->set(r, value))
            r.error = QStringLiteral("invalid value for --%1: %2").arg(name, value);
        given.append(name);
    }
    if (!r.error.isEmpty())
        return r;

    const int operands = entry->operand ? int(words(entry->operand).size()) : 0;
    if (positional.size() > operands) {
        r.error = QStringLiteral("unexpected argument: %1").arg(positional.at(operands));
        return r;
    }
    if (positional.size() < operands) {
        r.error = operands == 1 ? QStringLiteral("%1 needs a FILE").arg(QLatin1String(entry->name))
                                : QStringLiteral("%1 needs two FILEs").arg(QLatin1String(entry->name));
        return r;
    }
    r.file = positional.value(0);
    r.secondFile = positional.value(1);
    for (const QString &name : words(entry->required)) {
        if (!given.contains(name)) {
            r.error = QStringLiteral("%1 needs %2").arg(QLatin1String(entry->name), optionSynopsis(*findOption(name)));
            return r;
        }
    }
    if (r.ports.size() > 1 && r.command != Command::Stream && r.command != Command::Record)
        r.error = QStringLiteral("%1 takes one --port").arg(QLatin1String(entry->name));
    return r;
}

QString usageText()
{
    QString text;
    for (const CommandSpec &c : kCommands)
        text += (text.isEmpty() ? QStringLiteral("usage: ") : QStringLiteral("       ")) + commandSynopsis(c)
                + QLatin1Char('\n');
    text += QStringLiteral("       kavrelo-cli COMMAND --help | --help | --version\n");
    return text;
}

QString helpText()
{
    QString commands;
    for (const CommandSpec &c : kCommands)
        commands += QStringLiteral("  %1  %2\n").arg(QLatin1String(c.name), -8).arg(QLatin1String(c.summary));
    return usageText()
           + QStringLiteral("\nReads, configures and records a UWB ranging module on a serial port, without a display.\n"
                            "\nCommands (kavrelo-cli COMMAND --help for one command's options and an example):\n")
           + commands
           + QStringLiteral("\n"
                            "FILE may be - for standard input (apply, stats) or standard output (read, record);\n"
                            "progress and messages then stay on standard error.\n"
                            "\n"
                            "Exit codes:\n"
                            "  0  success\n"
                            "  1  usage error, or an existing file not replaced without --force\n"
                            "  2  a port or file cannot be opened, read or written, no output reached, or the port\n"
                            "     was lost while an answer was awaited\n"
                            "  3  a readback differs\n"
                            "  4  the module did not answer in time\n");
}

QString commandUsageText(Command command)
{
    const CommandSpec *c = findCommand(command);
    if (!c)
        return usageText();
    return QStringLiteral("usage: %1\n(kavrelo-cli %2 --help for its options and an example)\n")
        .arg(commandSynopsis(*c), QLatin1String(c->name));
}

QString commandHelpText(Command command)
{
    const CommandSpec *c = findCommand(command);
    if (!c)
        return helpText();
    return QStringLiteral("usage: %1\n\n%2\nOptions:\n%3\nExample:\n  %4\n")
        .arg(commandSynopsis(*c), QLatin1String(c->description), optionLines(words(c->options)),
             QLatin1String(c->example));
}

QStringList commandNames()
{
    QStringList names;
    for (const CommandSpec &c : kCommands)
        names.append(QLatin1String(c.name));
    return names;
}

QStringList commandOptionNames(Command command)
{
    QStringList names;
    if (const CommandSpec *c = findCommand(command)) {
        for (const QString &name : words(c->options))
            names.append(QStringLiteral("--") + name);
    }
    names.append(QStringLiteral("--") + kHelpOption);
    return names;
}

bool optionTakesValue(const QString &option)
{
    const OptionSpec *o = findOption(option.startsWith(QLatin1String("--")) ? option.mid(2) : option);
    return o && o->value;
}

bool optionTakesPath(const QString &option)
{
    const OptionSpec *o = findOption(option.startsWith(QLatin1String("--")) ? option.mid(2) : option);
    if (!o || !o->value)
        return false;
    const QLatin1String value(o->value);
    return value == QLatin1String("PATH") || value == QLatin1String("FILE") || value == QLatin1String("DIR");
}

} // namespace uwb::cli
