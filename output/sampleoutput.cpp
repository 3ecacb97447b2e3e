#include "output/sampleoutput.h"

#include "output/outputtransports.h"

#include <QMutexLocker>
#include <QThread>

namespace uwb {

std::unique_ptr<SampleOutput> SampleOutput::create(const OutputSettings &settings, QString *error)
{
    OutputTarget target;
    if (!parseOutputUrl(settings.url, &target, error))
        return nullptr;
    if (target.kind == OutputTarget::Mqtt && settings.qos != 0 && settings.qos != 1) {
        *error = QStringLiteral("QoS must be 0 or 1, not %1").arg(settings.qos);
        return nullptr;
    }
    return makeOutputTransport(settings, target, error);
}

SampleOutput::SampleOutput(const OutputSettings &settings, const OutputTarget &target)
    : m_settings(settings)
    , m_target(target)
    , m_queue(settings.queueCapacity)
{
}

SampleOutput::~SampleOutput()
{
    // Subclasses stop in their own destructors, while their work() can still run.
    Q_ASSERT(!isRunning());
}

void SampleOutput::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create(&SampleOutput::work, this));
    m_thread->setObjectName(QStringLiteral("output"));
    m_thread->start();
}

void SampleOutput::stop(int flushMs)
{
    if (!m_thread)
        return;
    m_flushDeadline = QDeadlineTimer(qMax(0, flushMs));
    m_stopping.store(true);
    m_queue.wake();
    m_thread->wait();
    m_thread.reset();
    setLink(OutputState::Stopped);
}

bool SampleOutput::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

bool SampleOutput::finished(bool nothingInFlight) const
{
    if (!stopping())
        return false;
    return (nothingInFlight && m_queue.size() == 0) || m_flushDeadline.hasExpired();
}

void SampleOutput::offer(const HubSample &sample)
{
    m_queue.push(sample);
}

void SampleOutput::refreshQueueFigures(OutputState &state) const
{
    state.queued = m_queue.size();
    state.dropped = m_queue.dropped() + m_lost;
}

OutputState SampleOutput::state() const
{
    QMutexLocker lock(&m_stateMutex);
    OutputState s = m_state;
    refreshQueueFigures(s);
    return s;
}

void SampleOutput::setLink(OutputState::Link link, const QString &message)
{
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_state.link == link && m_state.message == message)
            return;
        m_state.link = link;
        m_state.message = message;
        if (link == OutputState::Connected)
            m_state.reached = true;
    }
    emit stateChanged();
}

void SampleOutput::addSent(quint64 n)
{
    QMutexLocker lock(&m_stateMutex);
    m_state.sent += n;
}

void SampleOutput::addLost(quint64 n)
{
    QMutexLocker lock(&m_stateMutex);
    m_lost += n;
}

} // namespace uwb
