#pragma once

// A repeatable position recording for the statistics: three tags of a responder and two anchors
// of an initiator, distances and angles with noise and rare outliers, angles that are 0 or absent,
// rows the sample rule leaves out, and times that sometimes repeat. The same seed and row count
// give the same bytes on every machine (the raw engine output only, no library distributions).

#include "link/rangingsample.h"
#include "position/positioncore.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <random>

namespace testrecording {

class StatsRecording
{
public:
    explicit StatsRecording(quint64 seed)
        : m_random(seed)
    {
    }

    static QByteArray header() { return (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8(); }

    // The next row of the recording, with its line end.
    QByteArray nextLine()
    {
        m_timeMs += qint64(next(3)); // 0 … 2 ms: some times repeat
        m_line.clear();
        uwb::appendRecordFields(m_line, nextSample(), m_timeMs, m_times);
        m_line += QLatin1Char('\n');
        return m_line.toUtf8();
    }

    qint64 lastTimeMs() const { return m_timeMs; }

    // Header and rows written in blocks, so a long recording needs no room for the whole file.
    bool write(QIODevice &out, qint64 rows)
    {
        QByteArray block = header();
        for (qint64 i = 0; i < rows; ++i) {
            block += nextLine();
            if (block.size() > (1 << 20)) {
                if (out.write(block) != block.size())
                    return false;
                block.clear();
            }
        }
        return out.write(block) == block.size();
    }

    uwb::RangingSample nextSample()
    {
        struct Pair {
            quint8 deviceType;
            quint16 my, peer;
            qint32 baseCm, azimuth, elevation;
        };
        static constexpr Pair kPairs[] = {
            {0, 0x1001, 0x2001, 231, 1500, -300},  {0, 0x1001, 0x2002, 512, -4200, 800},
            {0, 0x1001, 0x2003, 1003, 6000, 0},    {1, 0x2005, 0x1009, 150, -700, 2500},
            {1, 0x2005, 0x100A, 2750, 8990, -1200},
        };
        const Pair &p = kPairs[next(std::size(kPairs))];
        uwb::RangingSample s;
        s.deviceType = p.deviceType;
        s.myMac = p.my;
        s.peerMac = p.peer;
        s.preambleIndex = 9;
        s.distanceCm = p.baseCm + qint32(next(31)) - 15 + (next(500) == 0 ? 300 : 0);
        if (next(400) == 0)
            s.distanceCm = 0;
        s.angleRespAzimuth = angle(p.azimuth, 250);
        s.angleRespElevation = angle(p.elevation, 120);
        s.angleInitAzimuth = angle(-p.azimuth / 2, 400);
        s.angleInitElevation = next(3) == 0 ? 0 : angle(p.elevation / 3, 60);
        s.rssiX100 = qint16(-4500 - qint32(next(1200)));
        s.frameCount = quint8(m_frame++);
        s.errorCode = next(200) == 0 ? 1 : 0;
        s.crcOk = next(300) != 0;
        return s;
    }

private:
    quint64 next(quint64 bound) { return m_random() % bound; }

    qint32 angle(qint32 centre, quint64 spread)
    {
        const quint64 pick = next(100);
        if (pick == 0)
            return 0;
        if (pick == 1)
            return uwb::kAngleAbsent;
        return centre + qint32(next(2 * spread + 1)) - qint32(spread);
    }

    std::mt19937_64 m_random;
    uwb::LocalTimeTexts m_times;
    QString m_line;
    qint64 m_timeMs = 1714560000000;
    quint32 m_frame = 0;
};

} // namespace testrecording
