// read and apply: the configuration page's read, export, import and full apply, on the
// widget-free configuration model and link session.

#include "cli/clicommands.h"
#include "cli/climessages.h"
#include "cli/readbackcompare.h"
#include "cli/modulelink.h"

#include "config/configfiles.h"
#include "config/configmodel.h"
#include "link/checkedwrite.h"
#include "link/configkeys.h"
#include "link/regularfile.h"
#include "link/setpackets.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include <cstdio>

namespace uwb::cli {
namespace {

int exitFor(Outcome outcome)
{
    return outcome == Outcome::TimedOut ? ExitTimeout : ExitCannotOpen;
}

// The page's read: the form reset, then filled from what the module reported.
config::ConfigModel readModel(const QVariantMap &configMap)
{
    config::ConfigModel model;
    model.fill(configMap);
    return model;
}

bool openLink(ModuleLink &link, const CliRequest &request, const CliOutput &io)
{
    QString error;
    if (link.open(request.port, request.baud > 0 ? request.baud : kDefaultBaud, &error))
        return true;
    io.message(error);
    return false;
}

QString commandText(quint8 command)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(command, 2, 16, QLatin1Char('0')).toUpper();
}

// A pipe hands its bytes over in pieces; one read() may stop short of the end.
QByteArray readAtMost(QIODevice &device, qint64 limit)
{
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray piece = device.read(limit - bytes.size());
        if (piece.isEmpty())
            break; // the end, or an error
        bytes += piece;
    }
    return bytes;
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
    ModuleLink link;
    if (!openLink(link, request, io))
        return ExitCannotOpen;
    QVariantMap configMap;
    QString message;
    const Outcome outcome = link.readConfig(&configMap, &message);
    if (outcome != Outcome::Ok) {
        io.message(message);
        return exitFor(outcome);
    }
    const QByteArray document = readModel(configMap).exportDocument(QDateTime::currentDateTime());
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
    QFile file;
    QString error;
    const bool fromStdin = request.file == standardStreamName();
    const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly)
                                  : openRegularFile(file, request.file, QIODevice::ReadOnly | QIODevice::Text, &error);
    if (!opened) {
        io.message(QStringLiteral("cannot open %1: %2").arg(request.file, fromStdin ? file.errorString() : error));
        return ExitCannotOpen;
    }
    const QByteArray bytes = readAtMost(file, config::kMaxConfigFileBytes + 1);
    file.close();
    if (bytes.size() > config::kMaxConfigFileBytes) {
        io.message(QStringLiteral("cannot read %1: larger than 1 MiB, not a configuration file").arg(request.file));
        return ExitCannotOpen;
    }
    config::ConfigFileRead imported = config::readConfigFileDocument(bytes);
    if (!imported.ok) {
        io.message(QStringLiteral("cannot read %1: %2").arg(request.file, configFileProblemText(imported)));
        return ExitCannotOpen;
    }
    // Said before anything is sent: a table keeps its size, and what did not fit is not applied.
    for (const QString &note : imported.notes)
        io.message(QStringLiteral("%1: %2").arg(request.file, note));
    // The module keeps its own key, identifier and firmware texts, whatever the file says.
    for (QLatin1String own : {key::nStsKeyHex, key::euiHex, key::firmwareVersion, key::buildDateText})
        imported.map.remove(own);

    ModuleLink link;
    if (!openLink(link, request, io))
        return ExitCannotOpen;
    QVariantMap base;
    QString message;
    Outcome outcome = link.readConfig(&base, &message);
    if (outcome != Outcome::Ok) {
        io.message(message);
        return exitFor(outcome);
    }
    config::ConfigModel model = readModel(base);
    model.fill(imported.map);
    const QVariantMap wanted = model.collect();

    QVector<SetPacket> packets;
    if (!link.session().buildPackets(wanted, &packets, &message)) {
        io.message(message);
        return ExitCannotOpen;
    }
    for (int i = 0; i < packets.size(); ++i) {
        if (i > 0)
            link.pause(kApplyPauseMs);
        const SetPacket &packet = packets.at(i);
        const SetAnswer answer = link.sendSet(packet);
        const QString name = commandText(packet.command);
        if (answer.outcome == Outcome::PortLost) {
            io.message(answer.message);
            return ExitCannotOpen;
        }
        if (answer.outcome == Outcome::TimedOut) {
            io.line(QStringLiteral("%1 no answer").arg(name));
            io.message(QStringLiteral("%1: %2").arg(packet.name, answer.message));
            return ExitTimeout;
        }
        if (answer.outcome == Outcome::Ok)
            io.line(QStringLiteral("%1 ok").arg(name));
        else if (answer.status != 0)
            io.line(QStringLiteral("%1 status=%2").arg(name).arg(answer.status));
        else
            io.line(QStringLiteral("%1 failed: %2").arg(name, answer.message));
    }

    QVariantMap readBack;
    outcome = link.readConfig(&readBack, &message);
    if (outcome == Outcome::PortLost) {
        io.message(message);
        return ExitCannotOpen;
    }
    if (outcome != Outcome::Ok) {
        io.message(QStringLiteral("readback: %1").arg(message));
        return exitFor(outcome);
    }
    const QStringList differing = differingWrittenKeys(wanted, readModel(readBack).collect());
    if (differing.isEmpty()) {
        io.line(QStringLiteral("readback ok"));
        return ExitOk;
    }
    io.line(QStringLiteral("readback differs: %1").arg(differing.join(QStringLiteral(", "))));
    return ExitReadback;
}

} // namespace uwb::cli
