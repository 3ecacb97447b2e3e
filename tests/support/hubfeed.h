#pragma once

// Feeds a live sample to a window's sample hub as a link would, and delivers it at once.

#include "link/samplehub.h"

#include <QDateTime>
#include <QObject>

namespace hubfeed {

inline uwb::SampleHub *hubOf(QObject *window)
{
    return window->findChild<uwb::SampleHub *>(QStringLiteral("sampleHub"));
}

inline void live(QObject *window, const uwb::RangingSample &sample,
                 qint64 receivedMs = QDateTime::currentMSecsSinceEpoch())
{
    uwb::SampleHub *hub = hubOf(window);
    if (!hub)
        return;
    const QVector<uwb::HubModule> modules = hub->modules();
    hub->publish(modules.isEmpty() ? quint16(1) : modules.first().id, sample, receivedMs);
    hub->deliverPending();
}

} // namespace hubfeed
