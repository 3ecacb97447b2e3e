#include "cli/clicommands.h"

#include "kavreloversion.h"

#include <QIODevice>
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

int runPorts(const CliOutput &io)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : ports) {
        const QString usb = p.hasVendorIdentifier() && p.hasProductIdentifier()
                                ? QStringLiteral("%1:%2")
                                      .arg(p.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                      .arg(p.productIdentifier(), 4, 16, QLatin1Char('0'))
                                : QString();
        io.line(QStringList{p.systemLocation(), p.description(), p.manufacturer(), p.serialNumber(), usb}.join(
            QLatin1Char('\t')));
    }
    return ExitOk;
}

int runCli(const QStringList &arguments, const CliOutput &io)
{
    const CliRequest request = parseCliArguments(arguments);
    if (!request.error.isEmpty()) {
        io.message(request.error);
        io.err.write(usageText().toUtf8());
        return ExitUsage;
    }
    switch (request.command) {
    case Command::Help:
        io.out.write(helpText().toUtf8());
        return ExitOk;
    case Command::Version:
        io.line(QStringLiteral("kavrelo-cli %1").arg(QLatin1String(uwb::kKavreloVersion)));
        return ExitOk;
    case Command::Ports:
        return runPorts(io);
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
    case Command::None:
        break;
    }
    io.err.write(usageText().toUtf8());
    return ExitUsage;
}

} // namespace uwb::cli
