#pragma once

// Line faults on request: corrupted CRCs and length fields, noise between frames, frames cut
// across writes, lost answers. All draws come from one seeded generator.

#include <QByteArray>
#include <QRandomGenerator>
#include <QVector>

namespace sim {

struct FaultSettings
{
    double badCrcShare = 0;     // frames sent with a wrong CRC
    double badLengthShare = 0;  // frames sent with a length field outside 8...512
    double garbageShare = 0;    // gaps between frames filled with noise
    double dropAnswersShare = 0; // answer frames never sent
    bool split = false;         // frames cut across writes at random points
};

class FaultInjector
{
public:
    enum class Damage { None, BadCrc, BadLength };

    FaultInjector(const FaultSettings &settings, QRandomGenerator &rng);

    // May corrupt a finished frame in place (at most one fault per frame).
    Damage damage(QByteArray &frame);
    // Noise to put before the next frame: empty, or 1...16 bytes that never hold 0xA5, so the
    // noise can never fake a header and swallow a real frame.
    QByteArray garbage();
    bool dropAnswer();
    // Sizes of the successive writes for `pending` queued bytes this tick. Without splitting,
    // one write of everything; with it, a few writes cut at random points and a random tail
    // left for the next tick.
    QVector<qsizetype> writePieces(qsizetype pending);

    quint64 badCrcFrames() const { return m_badCrc; }
    quint64 badLengthFrames() const { return m_badLength; }
    quint64 droppedAnswers() const { return m_dropped; }

private:
    bool chance(double share);

    FaultSettings m_settings;
    QRandomGenerator &m_rng;
    quint64 m_badCrc = 0;
    quint64 m_badLength = 0;
    quint64 m_dropped = 0;
};

} // namespace sim
