#pragma once

// One output: a subscriber of the samples that sends them on a thread of its own, so the link,
// the window and a recording never wait for the network. offer() only queues.

#include "output/outputstate.h"
#include "output/outputurl.h"
#include "output/samplequeue.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace uwb {

class SampleOutput : public QObject
{
    Q_OBJECT

public:
    // An output for `settings`, not started; null with the reason when the URL is wrong.
    static std::unique_ptr<SampleOutput> create(const OutputSettings &settings, QString *error);
    ~SampleOutput() override;

    void start();
    // Sends what is still queued for up to `flushMs`, signs off and ends the thread.
    void stop(int flushMs = 2000);

    // Any thread: queues one sample (the oldest waiting one gives way when the queue is full).
    void offer(const HubSample &sample);
    // Any thread: a snapshot.
    OutputState state() const;
    QString url() const { return m_settings.url; }
    bool isRunning() const;

signals:
    // The link or its message changed (from the output's thread); counters are read with state().
    void stateChanged();

protected:
    SampleOutput(const OutputSettings &settings, const OutputTarget &target);

    // Runs on the output's thread until stopping() and the queue is sent or the flush time is up.
    virtual void work() = 0;

    bool stopping() const { return m_stopping.load(); }
    // True once stopping and either nothing is left or the flush time is up.
    bool finished(bool nothingInFlight) const;
    void setLink(OutputState::Link link, const QString &message = QString());
    void addSent(quint64 n);
    void addLost(quint64 n);

    SampleQueue &queue() { return m_queue; }
    const OutputTarget &target() const { return m_target; }
    const OutputSettings &settings() const { return m_settings; }

private:
    void refreshQueueFigures(OutputState &state) const;

    const OutputSettings m_settings;
    const OutputTarget m_target;
    SampleQueue m_queue;
    std::unique_ptr<QThread> m_thread;
    mutable QMutex m_stateMutex;
    OutputState m_state;
    quint64 m_lost = 0;
    std::atomic<bool> m_stopping{false};
    QDeadlineTimer m_flushDeadline;
};

} // namespace uwb
