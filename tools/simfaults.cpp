/*
 * Turns the configured shares into damaged frames, noise, lost answers and cut writes. The
 * generator is held by reference, so it must outlive the injector, and adding or reordering a draw
 * changes the later results of a seeded run.
 */
#include "tools/simfaults.h"

#include "link/bytes.h"
#include "link/frame.h"

#include <algorithm>

namespace sim {

FaultInjector::FaultInjector(const FaultSettings &settings, QRandomGenerator &rng)
    : m_settings(settings), m_rng(rng)
{
}

// A share of 0 returns before drawing, so a fault that is off does not shift the random sequence.
// A share of 1 hits each time, as the draw stays below 1.
bool FaultInjector::chance(double share) { return share > 0 && m_rng.generateDouble() < share; }

FaultInjector::Damage FaultInjector::damage(QByteArray &frame)
{
    if (frame.size() < uwb::kMinFrameLength)
        return Damage::None;
    if (chance(m_settings.badCrcShare)) {
        // Picks one of the last two bytes. The XOR value is 1 to 255, never 0, so the byte surely
        // changes.
        const int at = static_cast<int>(frame.size()) - 1 - m_rng.bounded(2);
        frame[at] = static_cast<char>(static_cast<quint8>(frame.at(at)) ^ (1 + m_rng.bounded(255)));
        ++m_badCrc;
        return Damage::BadCrc;
    }
    if (chance(m_settings.badLengthShare)) {
        // bounded() leaves out its upper end, so the length is 0 to 7 or 513 to 65535.
        const quint32 length = m_rng.bounded(2) == 0 ? m_rng.bounded(0u, quint32(uwb::kMinFrameLength))
                                                     : m_rng.bounded(quint32(uwb::kMaxFrameLength) + 1, 65536u);
        uwb::writeU16(frame, uwb::kLengthOffset, length);
        ++m_badLength;
        return Damage::BadLength;
    }
    return Damage::None;
}

QByteArray FaultInjector::garbage()
{
    if (!chance(m_settings.garbageShare))
        return {};
    QByteArray noise(1 + m_rng.bounded(16), '\0');
    for (char &c : noise) {
        quint8 b = static_cast<quint8>(m_rng.bounded(255));
        if (b >= uwb::kHeader0)
            ++b; // 0..254 mapped onto every value but 0xA5
        c = static_cast<char>(b);
    }
    return noise;
}

bool FaultInjector::dropAnswer()
{
    if (!chance(m_settings.dropAnswersShare))
        return false;
    ++m_dropped;
    return true;
}

QVector<qsizetype> FaultInjector::writePieces(qsizetype pending)
{
    QVector<qsizetype> pieces;
    if (pending <= 0)
        return pieces;
    if (!m_settings.split || pending < 2) {
        pieces.append(pending);
        return pieces;
    }
    // The tail is 1 to 48 bytes but never the whole queue: with 10 pending it is 1 to 9.
    const qsizetype tail = 1 + m_rng.bounded(static_cast<int>(std::min<qsizetype>(pending - 1, 48)));
    qsizetype body = pending - tail;
    const int cuts = m_rng.bounded(3);
    // Each cut leaves at least one byte in the body, so no piece is empty.
    for (int i = 0; i < cuts && body > 1; ++i) {
        const qsizetype piece = 1 + m_rng.bounded(static_cast<int>(std::min<qsizetype>(body - 1, 1 << 20)));
        pieces.append(piece);
        body -= piece;
    }
    if (body > 0)
        pieces.append(body);
    return pieces;
}

} // namespace sim
