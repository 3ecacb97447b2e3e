// read and apply: the configuration page's read, export and import and the window's full apply,
// on the widget-free configuration model and the module client.

#include "cli/clicommands.h"
#include "cli/climessages.h"
#include "cli/modulefront.h"

#include "config/configfiles.h"
#include "config/configmodel.h"
#include "link/checkedwrite.h"
#include "link/setpackets.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include <cstdio>

namespace uwb::cli {
namespace {

using Outcome = ModuleClient::Outcome;

// A read or apply that did not succeed: its message, and the exit code scripts test.
int failedWith(Outcome outcome, const QString &message, const CliOutput &io, const QString &prefix = QString())
{
    if (outcome == Outcome::PortLost) {
        io.message(QStringLiteral("port lost: %1").arg(message));
        return ExitCannotOpen;
    }
    io.message(prefix + message);
    return outcome == Outcome::TimedOut ? ExitTimeout : ExitCannotOpen;
}

// The page's read: the form reset, then filled from what the module reported.
config::ConfigModel readModel(const QVariantMap &configMap)
{
    config::ConfigModel model;
    model.fill(configMap);
    return model;
}

bool openLink(ModuleFront &link, const CliRequest &request, const CliOutput &io)
{
    QString error;
    if (link.open(request.port, request.baud > 0 ? request.baud : kDefaultBaud, &error))
        return true;
    io.message(error);
    return false;
}


} // namespace

int runRead(const CliRequest &request, const CliOutput &io)
{
    // Before the module is asked: a refused file must not cost a read.
    const QString refused = refusedOverwrite(request.out, request.force);
    if (!request.out.isEmpty() && !refused.isEmpty()) {
        io.message(refused);
        return ExitUsage;
    }
    ModuleFront link;
    if (!openLink(link, request, io))
        return ExitCannotOpen;
    const ModuleClient::ReadResult read = link.readConfig();
    if (read.outcome != Outcome::Ok)
        return failedWith(read.outcome, read.message, io);
    const QByteArray document = readModel(read.map).exportDocument(QDateTime::currentDateTime());
    if (request.out.isEmpty() || request.out == standardStreamName()) {
        io.out.write(document);
        return ExitOk;
    }
    // Written aside and renamed over the old file only once every byte is on disk; a FIFO or a
    // device at the name is refused rather than replaced by a plain file.
    QString reason;
    if (!saveWholeFile(request.out, document, &reason)) {
        io.message(QStringLiteral("cannot write %1: %2").arg(request.out, reason));
        return ExitCannotOpen;
    }
    return ExitOk;
}

int runApply(const CliRequest &request, const CliOutput &io)
{
    // The file first: a file that cannot be imported must not cost a module read.
    using Failure = config::ConfigFileImport::Failure;
    config::ConfigFileImport imported;
    if (request.file == standardStreamName()) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            imported = config::importConfigFrom(in);
        else
            imported = {Failure::Open, in.errorString(), {}};
    } else {
        imported = config::importConfigFile(request.file);
    }
    switch (imported.failure) {
    case Failure::None:
        break;
    case Failure::Open:
        io.message(QStringLiteral("cannot open %1: %2").arg(request.file, imported.openError));
        return ExitCannotOpen;
    case Failure::TooLarge:
        io.message(QStringLiteral("cannot read %1: larger than 1 MiB, not a configuration file").arg(request.file));
        return ExitCannotOpen;
    case Failure::Document:
        io.message(QStringLiteral("cannot read %1: %2").arg(request.file, configFileProblemText(imported.read)));
        return ExitCannotOpen;
    }
    // Said before anything is sent: a table keeps its size, and what did not fit is not applied.
    for (const QString &note : imported.read.notes)
        io.message(QStringLiteral("%1: %2").arg(request.file, note));

    ModuleFront link;
    if (!openLink(link, request, io))
        return ExitCannotOpen;
    const ModuleClient::ReadResult base = link.readConfig();
    if (base.outcome != Outcome::Ok)
        return failedWith(base.outcome, base.message, io);
    config::ConfigModel model = readModel(base.map);
    model.fill(ModuleClient::withoutModuleOwnKeys(imported.read.map));
    const QVariantMap wanted = model.collect();

    int answered = 0;
    QString lateMessage;
    const auto report = [&](const ModuleClient::PacketAnswer &answer) {
        ++answered;
        const QString name = setPacketTitle(answer.command);
        if (answer.outcome == Outcome::TimedOut) {
            io.line(QStringLiteral("%1: no answer").arg(name));
            lateMessage = QStringLiteral("%1: %2").arg(answer.name, answer.message);
        } else if (answer.outcome == Outcome::Ok) {
            io.line(QStringLiteral("%1: ok").arg(name));
        } else if (answer.status != 0) {
            io.line(QStringLiteral("%1: status=%2 (%3)").arg(name).arg(answer.status).arg(setStatusText(answer.status)));
        } else {
            io.line(QStringLiteral("%1: failed: %2").arg(name, answer.message));
        }
    };
    QString message;
    const Outcome applied = link.applyConfig(wanted, report, &message);
    if (applied == Outcome::TimedOut) {
        io.message(lateMessage.isEmpty() ? message : lateMessage);
        return ExitTimeout;
    }
    // A packet that could not be sent is reported with the others; the read-back tells the rest.
    if (applied == Outcome::PortLost || (applied == Outcome::Failed && answered == 0))
        return failedWith(applied, message, io);

    const ModuleClient::ReadResult readBack = link.readConfig();
    if (readBack.outcome != Outcome::Ok)
        return failedWith(readBack.outcome, readBack.message, io, QStringLiteral("readback: "));
    const QStringList differing = ModuleClient::differingWrittenKeys(wanted, readModel(readBack.map).collect());
    if (differing.isEmpty()) {
        io.line(QStringLiteral("readback ok"));
        return ExitOk;
    }
    io.line(QStringLiteral("readback differs: %1").arg(differing.join(QStringLiteral(", "))));
    return ExitReadback;
}

} // namespace uwb::cli
