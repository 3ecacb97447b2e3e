#include "cli/clicommands.h"

#include "kavreloversion.h"

#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>

namespace uwb::cli {

void CliOutput::line(const QString &text) const
{
    out.write((text + QLatin1Char('\n')).toUtf8());
}

void CliOutput::message(const QString &text) const
{
    err.write((QStringLiteral("kavrelo-cli: ") + text + QLatin1Char('\n')).toUtf8());
}

void CliOutput::progress(const QString &text, bool last) const
{
    const QString line = errIsTerminal ? QStringLiteral("\r%1\x1b[K%2").arg(text, last ? QStringLiteral("\n") : QString())
                                       : text + QLatin1Char('\n');
    err.write(line.toUtf8());
}

QString refusedOverwrite(const QString &path, bool force)
{
    if (force || path == standardStreamName() || !QFileInfo::exists(path))
        return {};
    return QStringLiteral("%1 exists; --force replaces it").arg(path);
}

int runPorts(const CliRequest &request, const CliOutput &io)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    const QStringList keys{QStringLiteral("path"), QStringLiteral("description"), QStringLiteral("manufacturer"),
                           QStringLiteral("serialNumber"), QStringLiteral("usb")};
    QJsonArray array;
    if (!request.json && io.outIsTerminal)
        io.line(QStringLiteral("PATH\tDESCRIPTION\tMANUFACTURER\tSERIAL\tVID:PID"));
    for (const QSerialPortInfo &p : ports) {
        const QString usb = p.hasVendorIdentifier() && p.hasProductIdentifier()
                                ? QStringLiteral("%1:%2")
                                      .arg(p.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                      .arg(p.productIdentifier(), 4, 16, QLatin1Char('0'))
                                : QString();
        const QStringList fields{p.systemLocation(), p.description(), p.manufacturer(), p.serialNumber(), usb};
        if (!request.json) {
            io.line(fields.join(QLatin1Char('\t')));
            continue;
        }
        QJsonObject port;
        for (int i = 0; i < keys.size(); ++i)
            port.insert(keys.at(i), fields.at(i));
        array.append(port);
    }
    if (request.json)
        io.out.write(QJsonDocument(array).toJson());
    return ExitOk;
}

int runCli(const QStringList &arguments, const CliOutput &io)
{
    const CliRequest request = parseCliArguments(arguments);
    if (!request.error.isEmpty()) {
        io.message(request.error);
        io.err.write(commandUsageText(request.command).toUtf8());
        return ExitUsage;
    }
    if (request.commandHelp) {
        io.out.write(commandHelpText(request.command).toUtf8());
        return ExitOk;
    }
    switch (request.command) {
    case Command::Help:
        io.out.write(helpText().toUtf8());
        return ExitOk;
    case Command::Version:
        io.line(QStringLiteral("kavrelo-cli %1").arg(QLatin1String(uwb::kKavreloVersion)));
        return ExitOk;
    case Command::Ports:
        return runPorts(request, io);
    case Command::Read:
        return runRead(request, io);
    case Command::Apply:
        return runApply(request, io);
    case Command::Record:
        return runRecord(request, io);
    case Command::Stats:
        return runStats(request, io);
    case Command::Compare:
        return runCompare(request, io);
    case Command::Describe:
        return runDescribe(request, io);
    case Command::Stream:
        return runStream(request, io);
    case Command::None:
        break;
    }
    io.err.write(usageText().toUtf8());
    return ExitUsage;
}

} // namespace uwb::cli
