#pragma once

// The simulated module without its terminal: requests in, frames out. The program feeds it
// what the pseudo-terminal delivers and writes out what it queues; tests drive it directly.

#include "tools/simfaults.h"
#include "tools/simmotion.h"
#include "tools/simoptions.h"
#include "tools/simoutput.h"
#include "tools/simresponder.h"
#include "tools/simscheduler.h"

#include "link/rangingsample.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace sim {

class ModuleSimCore
{
public:
    // Above this many unsent bytes no new streamed frames are made (the reader is not keeping up).
    static constexpr qsizetype kMaxBacklog = 64 * 1024;

    explicit ModuleSimCore(const SimOptions &options);

    // Requests from the tool; answers are queued at once.
    void receive(const QByteArray &bytes);
    // Queues the streamed frames due by `elapsedNs` since the start.
    void produce(qint64 elapsedNs);
    // Nobody is listening: frames due meanwhile are never made. (A full queue has the same
    // effect inside produce(), counted as skipped.)
    void idle(qint64 elapsedNs);
    // A ranging frame made elsewhere (a network's exchange) joins the stream; false, and counted
    // as skipped, while the reader is not keeping up.
    bool offerRanging(const uwb::RangingSample &sample);

    OutputQueue &output() { return m_output; }
    const OutputQueue &output() const { return m_output; }
    FaultInjector &faults() { return m_faults; }
    QVariantMap &config() { return m_config; }
    const MotionModel &motion() const { return m_motion; }
    QStringList takeLog();

    // "sent ranging=N ext=N debug=N text=N bytes=N ..." for the exit report.
    QString summaryLine() const;

private:
    void queueFrame(QByteArray frame, OutKind kind);
    void makeRangingFrame(quint64 index);
    void makeExtFrame(int peer, quint8 frameCount, qint16 rssiX100);
    void makeDebugFrame(quint64 index, quint8 frameCount, qint32 distanceCm, qint16 rssiX100);
    void makeTextLine(quint64 index, qint64 elapsedNs);

    SimOptions m_options;
    QRandomGenerator m_motionRng;
    QRandomGenerator m_faultRng;
    QVariantMap m_config;
    MotionModel m_motion;
    MeasurementQuirks m_quirks;
    FrameScheduler m_scheduler;
    FaultInjector m_faults;
    Responder m_responder;
    OutputQueue m_output;
    QVector<qint64> m_lastSampleNs;
    quint64 m_skippedOffers = 0;
    QStringList m_log;
};

} // namespace sim
