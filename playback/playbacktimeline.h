#pragma once

// Where a replay stands in a loaded recording, without timers or widgets: the position, the next
// frame, speed and loop, the frames a seek re-emits, steps and the slider mapping. Time comes from
// a monotonic clock that tests replace.
//
// While playing, the position is anchored at the last start, seek or speed change and follows
// the clock from there; frames fall due against that anchor, so timer lateness never adds up.

#include "playback/recordingloader.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

namespace uwb {

// "mm:ss.zzz" below an hour, "h:mm:ss.zzz" from then on; negative times read as 0.
QString formatPlaybackTime(qint64 ms);

class PlaybackTimeline
{
public:
    // Monotonic time in nanoseconds.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kCurveReachMs = 300000;  // the curve page's five-minute history
    static constexpr qint64 kPositionReachMs = 5000; // lets the position page's 2 s activity fill
    static constexpr int kSliderMaximum = 100000;

    PlaybackTimeline();
    void setClock(Clock clock);

    // Replaces the recording and rewinds, paused.
    void setFrames(QList<PlaybackFrame> frames);
    const QList<PlaybackFrame> &frames() const { return m_frames; }
    bool hasFrames() const { return !m_frames.isEmpty(); }
    int frameCount() const { return int(m_frames.size()); }
    qint64 durationMs() const { return m_frames.isEmpty() ? 0 : m_frames.constLast().relMs; }

    int nextIndex() const { return m_nextIndex; }
    bool isPlaying() const { return m_playing; }
    double speed() const { return m_speed; }
    bool loop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }

    // The position now: while playing it follows the clock but never passes the frame waited for.
    qint64 currentPositionMs() const;
    bool isAtEnd() const;

    // Frames a seek re-emits: [first, end); those from positionFirst on also go to the position page.
    struct Rebuild {
        int first = 0;
        int positionFirst = 0;
        int end = 0;
        qint64 positionMs = 0;
    };
    // Moves to `targetMs` (clamped) and returns the frames that rebuild the displays for it.
    Rebuild seek(qint64 targetMs);

    void start();
    void pause();
    // Pauses and rewinds to 0.
    void rewind();
    // Keeps the position; while playing the rest of the wait runs at the new speed.
    void setSpeed(double speed);

    // While playing: advances past the frames due now (at most `limit`) and returns the index after
    // the last one taken; the taken frames are [previous nextIndex, returned index).
    int takeDue(int limit);
    // Milliseconds until the next frame falls due (0 when it is due), -1 when none is left.
    qint64 delayToNextMs() const;
    // The end was reached without looping: paused at the duration.
    void finish();

    // Targets of the step buttons: the frame before the one last shown, the frame after it.
    qint64 stepBackwardTargetMs() const;
    qint64 stepForwardTargetMs() const;

    int sliderValueFor(qint64 positionMs) const;
    qint64 positionForSlider(int value) const;

private:
    qint64 nowNs() const;
    void anchor(qint64 positionMs);
    double idealPositionMs() const; // unclamped, while playing
    int firstAfter(qint64 relMs) const;   // first frame with relMs > given
    int firstAtOrAfter(qint64 relMs) const;

    QList<PlaybackFrame> m_frames;
    int m_nextIndex = 0;
    qint64 m_positionMs = 0; // when not playing; while playing the anchor's position
    qint64 m_anchorNs = 0;
    double m_speed = 1.0;
    bool m_playing = false;
    bool m_loop = false;
    Clock m_clock;
    QElapsedTimer m_monotonic;
};

} // namespace uwb
