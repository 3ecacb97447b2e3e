#pragma once

// The outputs a run or the window sends samples to: made from their settings, started and
// stopped together, fed from any thread, and summed up for a progress line.

#include "output/sampleoutput.h"

#include <QObject>

#include <memory>
#include <vector>

namespace uwb {

class OutputSet : public QObject
{
    Q_OBJECT

public:
    explicit OutputSet(QObject *parent = nullptr);
    ~OutputSet() override;

    // Adds one output (not started); false with the reason when its settings are wrong.
    bool add(const OutputSettings &settings, QString *error);
    void start();
    // Sends what is still queued for up to `flushMs`, then ends every output.
    void stop(int flushMs = 2000);

    // Any thread, once started.
    void offer(const HubSample &sample);
    // From now on every sample a recording would take reaches the outputs, on the publishing
    // link's thread (they only queue it there). Ended by unsubscribe(), stop() or destruction.
    void subscribeTo(SampleHub &hub);
    void unsubscribe();

    // Runs the event loop until every output's first attempt has an outcome or `ms` passed.
    void waitForFirstOutcome(int ms);
    int size() const { return int(m_outputs.size()); }
    SampleOutput &at(int i) { return *m_outputs[size_t(i)]; }
    OutputState state(int i) const { return m_outputs[size_t(i)]->state(); }
    bool anyReached() const;
    // "mqtt://localhost/lab connected sent=120 dropped=0", one per output joined by "; ".
    QString progressText() const;

signals:
    void stateChanged(int index);

private slots:
    void onOutputStateChanged();

private:
    std::vector<std::unique_ptr<SampleOutput>> m_outputs;
    SampleHub *m_hub = nullptr;
    quint64 m_subscription = 0;
};

} // namespace uwb
