#include "output/outputset.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace uwb {

OutputSet::OutputSet(QObject *parent)
    : QObject(parent)
{
}

OutputSet::~OutputSet()
{
    stop(0);
}

bool OutputSet::add(const OutputSettings &settings, QString *error)
{
    std::unique_ptr<SampleOutput> output = SampleOutput::create(settings, error);
    if (!output)
        return false;
    connect(output.get(), &SampleOutput::stateChanged, this, &OutputSet::onOutputStateChanged);
    m_outputs.push_back(std::move(output));
    return true;
}

void OutputSet::start()
{
    for (auto &o : m_outputs)
        o->start();
}

void OutputSet::subscribeTo(SampleHub &hub)
{
    unsubscribe();
    m_hub = &hub;
    m_subscription = hub.subscribeDirect(UseRecording, std::bind(&OutputSet::offer, this, std::placeholders::_1));
}

void OutputSet::unsubscribe()
{
    if (m_hub)
        m_hub->unsubscribe(m_subscription);
    m_hub = nullptr;
}

void OutputSet::stop(int flushMs)
{
    unsubscribe();
    for (auto &o : m_outputs)
        o->stop(flushMs);
}

void OutputSet::offer(const HubSample &sample)
{
    for (auto &o : m_outputs)
        o->offer(sample);
}

void OutputSet::onOutputStateChanged()
{
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i].get() == sender())
            emit stateChanged(int(i));
    }
}

void OutputSet::waitForFirstOutcome(int ms)
{
    const auto allDecided = [this] {
        for (const auto &o : m_outputs) {
            if (o->state().link == OutputState::Starting)
                return false;
        }
        return true;
    };
    if (allDecided())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &OutputSet::stateChanged, &loop, [&loop, &allDecided] {
        if (allDecided())
            loop.quit();
    });
    limit.start(ms);
    if (!allDecided())
        loop.exec();
}

bool OutputSet::anyReached() const
{
    for (const auto &o : m_outputs) {
        if (o->state().reached)
            return true;
    }
    return false;
}

QString OutputSet::progressText() const
{
    QStringList parts;
    for (const auto &o : m_outputs)
        parts << QStringLiteral("%1 %2").arg(o->url(), outputStateText(o->state()));
    return parts.join(QLatin1String("; "));
}

} // namespace uwb
