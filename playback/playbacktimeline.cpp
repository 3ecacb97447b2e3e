/*
 * Converts time on a monotonic clock into a position in a recording and tells which frames are
 * due. While playing, the position is m_positionMs plus the time since m_anchorNs times the speed,
 * so whatever changes speed or position in play must set a new anchor. m_nextIndex is the first
 * frame not yet handed out. A caller loads frames, starts, then alternates takeDue and
 * delayToNextMs until it calls finish. The searches need frames sorted by relMs.
 */
#include "playback/playbacktimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uwb {

namespace {
// Holds the slider products, which could overflow 64 bits for very long positions.
__extension__ typedef __int128 Wide;

qint64 roundHalfAway(double v)
{
    const double r = std::round(v);
    // Converting a double outside the qint64 range is undefined, so values close to the limit,
    // about 9.22e18, are cut off first.
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}
} // namespace

// Negative times count as 0 and hours appear only when needed: 61234 gives "01:01.234" and 3661005
// gives "1:01:01.005".
QString formatPlaybackTime(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    const qint64 millis = ms % 1000;
    const qint64 seconds = (ms / 1000) % 60;
    const qint64 minutes = (ms / 60000) % 60;
    const qint64 hours = ms / 3600000;
    const QLatin1Char zero('0');
    if (hours == 0)
        return QStringLiteral("%1:%2.%3").arg(minutes, 2, 10, zero).arg(seconds, 2, 10, zero).arg(millis, 3, 10, zero);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, zero)
        .arg(seconds, 2, 10, zero)
        .arg(millis, 3, 10, zero);
}

PlaybackTimeline::PlaybackTimeline()
{
    m_monotonic.start();
}

// Must deliver nanoseconds. Set it before start, since an anchor taken from one clock means
// nothing to another.
void PlaybackTimeline::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 PlaybackTimeline::nowNs() const
{
    return m_clock ? m_clock() : m_monotonic.nsecsElapsed();
}

void PlaybackTimeline::setFrames(QList<PlaybackFrame> frames)
{
    m_frames = std::move(frames);
    m_playing = false;
    m_nextIndex = 0;
    m_positionMs = 0;
}

void PlaybackTimeline::anchor(qint64 positionMs)
{
    m_positionMs = positionMs;
    m_anchorNs = nowNs();
}

double PlaybackTimeline::idealPositionMs() const
{
    return double(m_positionMs) + double(nowNs() - m_anchorNs) / 1e6 * m_speed;
}

// Never runs past the next frame not yet taken, so the shown position can't overtake the data.
// With the anchor at 0, speed 2, 300 ms gone and the next frame at 500, the ideal is 600 and the
// result 500.
qint64 PlaybackTimeline::currentPositionMs() const
{
    if (!m_playing)
        return m_positionMs;
    const qint64 target = m_nextIndex < frameCount() ? m_frames.at(m_nextIndex).relMs : durationMs();
    const qint64 elapsedScaled = roundHalfAway(double(nowNs() - m_anchorNs) / 1e6 * m_speed);
    // Compared by subtraction because the sum itself could overflow.
    const qint64 ideal = elapsedScaled > std::numeric_limits<qint64>::max() - m_positionMs
                             ? std::numeric_limits<qint64>::max()
                             : m_positionMs + elapsedScaled;
    return std::min(target, std::max(ideal, m_positionMs));
}

bool PlaybackTimeline::isAtEnd() const
{
    return m_positionMs >= durationMs() && m_nextIndex >= frameCount();
}

int PlaybackTimeline::firstAfter(qint64 relMs) const
{
    const auto it = std::upper_bound(m_frames.cbegin(), m_frames.cend(), relMs,
                                     [](qint64 v, const PlaybackFrame &f) { return v < f.relMs; });
    return int(it - m_frames.cbegin());
}

int PlaybackTimeline::firstAtOrAfter(qint64 relMs) const
{
    const auto it = std::lower_bound(m_frames.cbegin(), m_frames.cend(), relMs,
                                     [](const PlaybackFrame &f, qint64 v) { return f.relMs < v; });
    return int(it - m_frames.cbegin());
}

// Returns the frames to replay for the new position as [first, end), with a later start for the
// position part. Frames exactly at the target are inside, and m_nextIndex moves past them so
// takeDue doesn't deliver them again.
PlaybackTimeline::Rebuild PlaybackTimeline::seek(qint64 targetMs)
{
    Rebuild r;
    if (m_frames.isEmpty())
        return r;
    const qint64 p = std::clamp<qint64>(targetMs, 0, durationMs());
    r.positionMs = p;
    r.first = firstAtOrAfter(std::max<qint64>(p - kCurveReachMs, 0));
    r.positionFirst = std::max(r.first, firstAtOrAfter(std::max<qint64>(p - kPositionReachMs, 0)));
    r.end = firstAfter(p);
    m_nextIndex = r.end;
    if (m_playing)
        anchor(p);
    else
        m_positionMs = p;
    return r;
}

void PlaybackTimeline::start()
{
    if (m_frames.isEmpty() || m_playing)
        return;
    m_playing = true;
    anchor(m_positionMs);
}

void PlaybackTimeline::pause()
{
    if (!m_playing)
        return;
    // Must come before m_playing is cleared, or the position would be the old anchor's.
    m_positionMs = currentPositionMs();
    m_playing = false;
}

void PlaybackTimeline::rewind()
{
    pause();
    m_nextIndex = 0;
    m_positionMs = 0;
}

void PlaybackTimeline::setSpeed(double speed)
{
    // Written as a negation so that NaN is refused too.
    if (!(speed > 0.0) || !std::isfinite(speed))
        return;
    // Time already played is settled at the old speed. Otherwise, going from 1 to 2 after 1000 ms
    // would jump to 2000.
    if (m_playing)
        anchor(currentPositionMs());
    m_speed = speed;
}

int PlaybackTimeline::takeDue(int limit)
{
    if (!m_playing)
        return m_nextIndex;
    const double ideal = idealPositionMs();
    // limit caps how many frames one call hands out; the rest stay due for the next call.
    const int stop = std::min(frameCount(), m_nextIndex + std::max(limit, 0));
    while (m_nextIndex < stop && double(m_frames.at(m_nextIndex).relMs) <= ideal)
        ++m_nextIndex;
    return m_nextIndex;
}

// Gives -1 when no frame is left and 0 when paused or late. From position 100 to a frame at 500 at
// speed 2, with 50 ms gone, it is 400 / 2 - 50 = 150.
qint64 PlaybackTimeline::delayToNextMs() const
{
    if (m_nextIndex >= frameCount())
        return -1;
    if (!m_playing)
        return 0;
    const double waitMs = double(m_frames.at(m_nextIndex).relMs - m_positionMs) / m_speed
                          - double(nowNs() - m_anchorNs) / 1e6;
    if (waitMs <= 0.0)
        return 0;
    // Rounded up so a timer doesn't fire before the frame is due, and capped at the largest int.
    return qint64(std::min(std::ceil(waitMs), 2147483647.0));
}

void PlaybackTimeline::finish()
{
    m_playing = false;
    m_nextIndex = frameCount();
    m_positionMs = durationMs();
}

qint64 PlaybackTimeline::stepBackwardTargetMs() const
{
    if (m_frames.isEmpty())
        return 0;
    const int k = firstAfter(m_positionMs);
    // k - 1 is the frame at or before the position, so k - 2 is the one before that. With frames
    // at 0, 100 and 200, position 200 steps to 100.
    return m_frames.at(std::max(k - 2, 0)).relMs;
}

qint64 PlaybackTimeline::stepForwardTargetMs() const
{
    if (m_frames.isEmpty())
        return 0;
    const int k = firstAfter(m_positionMs);
    return k < frameCount() ? m_frames.at(k).relMs : durationMs();
}

int PlaybackTimeline::sliderValueFor(qint64 positionMs) const
{
    const qint64 d = durationMs();
    if (d < 1)
        return 0;
    const qint64 p = std::clamp<qint64>(positionMs, 0, d);
    return int(Wide(p) * kSliderMaximum / d);
}

qint64 PlaybackTimeline::positionForSlider(int value) const
{
    const qint64 d = durationMs();
    if (d <= 0)
        return 0;
    // Both slider conversions round down, so a position sent through the slider and back may come
    // out slightly earlier.
    return qint64(Wide(d) * std::clamp(value, 0, kSliderMaximum) / kSliderMaximum);
}

} // namespace uwb
