#include "cli/clioutputs.h"

#include "cli/clicommands.h"

#include "output/outputset.h"

#include <QSet>

#include <memory>

namespace uwb::cli {
namespace {
// Long enough for a broker across a network and a TLS handshake, short enough for a script.
constexpr int kFirstAttemptMs = 12000;

// Tells on standard error when an output is lost and when it is back.
void reportChanges(OutputSet &outputs, const CliOutput &io)
{
    // Only changes after the start: the start has told its own story.
    auto down = std::make_shared<QSet<int>>();
    for (int i = 0; i < outputs.size(); ++i) {
        if (outputs.state(i).link != OutputState::Connected)
            down->insert(i);
    }
    QObject::connect(&outputs, &OutputSet::stateChanged, &outputs, [&outputs, &io, down](int i) {
        const OutputState state = outputs.state(i);
        if (state.link == OutputState::Reconnecting && !down->contains(i)) {
            down->insert(i);
            io.message(QStringLiteral("%1: %2 (trying again)").arg(outputs.at(i).url(), state.message));
        } else if (state.link == OutputState::Connected && down->remove(i)) {
            io.message(QStringLiteral("%1: connected").arg(outputs.at(i).url()));
        }
    });
}

} // namespace

int startCliOutputs(const CliRequest &request, const CliOutput &io, OutputSet &outputs)
{
    const QString password = qEnvironmentVariable("KAVRELO_MQTT_PASSWORD");
    for (const QString &url : request.to) {
        OutputSettings settings;
        settings.url = url;
        settings.qos = request.qos;
        settings.caFile = request.caFile;
        settings.password = password;
        QString error;
        if (!outputs.add(settings, &error)) {
            io.message(error);
            return ExitUsage;
        }
    }
    if (outputs.size() == 0)
        return ExitOk;
    outputs.start();
    outputs.waitForFirstOutcome(kFirstAttemptMs);
    const bool any = outputs.anyReached();
    for (int i = 0; i < outputs.size(); ++i) {
        const OutputState state = outputs.state(i);
        if (state.link == OutputState::Connected)
            continue;
        const QString why = state.message.isEmpty() ? QStringLiteral("no answer yet") : state.message;
        io.message(any ? QStringLiteral("%1: %2 (trying again)").arg(outputs.at(i).url(), why)
                       : QStringLiteral("cannot reach %1: %2").arg(outputs.at(i).url(), why));
    }
    if (!any) {
        outputs.stop(0);
        return ExitCannotOpen;
    }
    reportChanges(outputs, io);
    return ExitOk;
}

} // namespace uwb::cli
