#include "curves/accuracysession.h"

#include <algorithm>
#include <limits>

namespace uwb {

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();
// A clock that stands still must not make the buffer of one millisecond grow without end.
constexpr std::size_t kMaxSameMs = 256;

} // namespace

AccuracySession::AccuracySession(QObject *parent)
    : QObject(parent)
{
}

bool AccuracySession::isPair(const RangingSample &sample) const
{
    return anchorIdOf(sample) == m_request.anchor && tagIdOf(sample) == m_request.tag;
}

bool AccuracySession::start(const Request &request)
{
    if (m_state == State::Waiting || m_state == State::Taking)
        return false;
    if (request.samples <= 0 && request.durationMs <= 0)
        return false;
    m_request = request;
    AccuracyPoint point = request.references;
    point.fromMs = kNever; // takes nothing until the pair's next sample
    point.toMs = std::numeric_limits<qint64>::min();
    m_collector.appendPoint(point);
    m_pairs.push_back({request.anchor, request.tag});
    m_pairTaken = 0;
    m_state = State::Waiting;
    return true;
}

void AccuracySession::cancel()
{
    if (m_state == State::Waiting || m_state == State::Taking) {
        m_collector.removePoint(m_collector.pointCount() - 1);
        m_pairs.pop_back();
    }
    m_state = State::Idle;
}

bool AccuracySession::finishNow()
{
    if (m_state != State::Taking)
        return false;
    const int index = m_collector.pointCount() - 1;
    AccuracyPoint point = m_collector.point(index);
    point.toMs = m_lastTimeMs;
    m_collector.setPoint(index, point);
    finish();
    return true;
}

void AccuracySession::removePoint(int index)
{
    if (isTaking() && index == m_collector.pointCount() - 1)
        cancel();
    else if (index >= 0 && index < m_collector.pointCount()) {
        m_collector.removePoint(index);
        m_pairs.erase(m_pairs.begin() + index);
    }
}

void AccuracySession::clear()
{
    cancel();
    m_collector = AccuracyCollector();
    m_pairs.clear();
}

void AccuracySession::finish()
{
    m_state = State::Closing;
    emit pointFinished(m_collector.pointCount() - 1);
}

void AccuracySession::addSample(const RangingSample &sample, qint64 timeMs)
{
    if (timeMs != m_sameMsTime) {
        m_sameMs.clear();
        m_sameMsTime = timeMs;
    }
    const bool buffered = m_sameMs.size() < kMaxSameMs;
    if (buffered)
        m_sameMs.push_back(sample);

    const int index = m_collector.pointCount() - 1;
    switch (m_state) {
    case State::Idle:
        return;
    case State::Closing: {
        if (timeMs > m_collector.point(index).toMs) {
            m_state = State::Idle;
            emit pointFinished(index); // with what its last millisecond added
            return;
        }
        m_collector.add(sample, timeMs);
        return;
    }
    case State::Waiting: {
        if (!isPair(sample))
            return;
        AccuracyPoint point = m_collector.point(index);
        point.fromMs = timeMs;
        point.toMs = kNever;
        m_collector.setPoint(index, point);
        // This sample is the last of its millisecond so far; those before it belong to the range too.
        for (const RangingSample &s : m_sameMs)
            m_collector.add(s, timeMs);
        if (!buffered)
            m_collector.add(sample, timeMs);
        m_state = State::Taking;
        m_lastTimeMs = timeMs;
        m_pairTaken = 1;
        emit progress(m_pairTaken);
        break;
    }
    case State::Taking: {
        AccuracyPoint point = m_collector.point(index);
        if (m_request.samples <= 0 && timeMs > point.fromMs + m_request.durationMs) {
            // The time is up before this sample: the range ends where the time did.
            point.toMs = point.fromMs + m_request.durationMs;
            m_collector.setPoint(index, point);
            m_state = State::Idle;
            emit pointFinished(index);
            return;
        }
        m_collector.add(sample, timeMs);
        m_lastTimeMs = std::max(m_lastTimeMs, timeMs);
        if (isPair(sample) && timeMs >= point.fromMs) {
            ++m_pairTaken;
            emit progress(m_pairTaken);
        }
        break;
    }
    }
    // Taking: has this sample completed the point?
    AccuracyPoint point = m_collector.point(index);
    const bool byCount = m_request.samples > 0 && m_pairTaken >= m_request.samples;
    const bool byTime = m_request.samples <= 0 && timeMs >= point.fromMs + m_request.durationMs;
    if (byCount || byTime) {
        point.toMs = byCount ? timeMs : point.fromMs + m_request.durationMs;
        m_collector.setPoint(index, point);
        finish();
    }
}

} // namespace uwb
