#include "output/outputstate.h"

namespace uwb {

QLatin1String linkText(OutputState::Link link)
{
    switch (link) {
    case OutputState::Starting: return QLatin1String("connecting");
    case OutputState::Connected: return QLatin1String("connected");
    case OutputState::Reconnecting: return QLatin1String("reconnecting");
    case OutputState::Stopped: return QLatin1String("stopped");
    }
    return QLatin1String("?");
}

QString outputStateText(const OutputState &state)
{
    QString text = QStringLiteral("%1 sent=%2 dropped=%3").arg(linkText(state.link)).arg(state.sent).arg(state.dropped);
    if (!state.message.isEmpty() && state.link != OutputState::Connected)
        text += QStringLiteral(" (%1)").arg(state.message);
    return text;
}

} // namespace uwb
