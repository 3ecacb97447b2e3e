#pragma once

// The accuracy test as it runs on the curve page: points taken one after the other from the
// live (or replayed) samples. A point begins with the next sample of the chosen anchor–tag pair
// and ends with its Nth sample, or with the first one T ms or more after the beginning. Every
// sample of every pair inside that time range is counted, as `kavrelo-cli stats --points` counts
// the range in the recording, so both give the same rows: samples stamped with the beginning's
// millisecond that arrived just before it are taken in, and the range stays open for samples of
// its last millisecond until a later one arrives.

#include "curves/accuracypoints.h"
#include "link/rangingsample.h"

#include <QObject>

#include <utility>
#include <vector>

namespace uwb {

class AccuracySession : public QObject
{
    Q_OBJECT

public:
    struct Request {
        quint16 anchor = 0;
        quint16 tag = 0;
        AccuracyPoint references; // its range is set as the point is taken
        int samples = 0;          // the pair's samples to take; 0: by time
        qint64 durationMs = 0;    // with samples 0
    };

    explicit AccuracySession(QObject *parent = nullptr);

    // Samples as the curve page gets them (the curves' sample rule already applied).
    void addSample(const RangingSample &sample, qint64 timeMs);

    // Begins a point; false when one is being taken or the request takes nothing.
    bool start(const Request &request);
    void cancel();
    // Ends the point being taken at the newest sample it took (a stream that stopped before the
    // time was up); false when none is being taken or it has no sample yet.
    bool finishNow();
    bool isTaking() const { return m_state == State::Waiting || m_state == State::Taking; }
    // Samples of the pair taken so far for the point being taken.
    int pairSamplesTaken() const { return m_pairTaken; }

    const AccuracyCollector &collector() const { return m_collector; }
    // The anchor and tag a point was taken for.
    std::pair<quint16, quint16> pointPair(int index) const { return m_pairs.at(std::size_t(index)); }
    void removePoint(int index);
    void clear();

signals:
    void progress(int pairSamplesTaken);
    // The point at index is complete.
    void pointFinished(int index);

private:
    enum class State { Idle, Waiting, Taking, Closing };
    bool isPair(const RangingSample &sample) const;
    void finish();

    AccuracyCollector m_collector;
    std::vector<std::pair<quint16, quint16>> m_pairs; // per point
    Request m_request;
    State m_state = State::Idle;
    int m_pairTaken = 0;
    qint64 m_lastTimeMs = 0; // of the newest sample the point being taken took
    // The samples of the newest millisecond, for a point that begins within it.
    std::vector<RangingSample> m_sameMs;
    qint64 m_sameMsTime = 0;
};

} // namespace uwb
