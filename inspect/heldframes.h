#pragma once

// The struct debug page's store of the newest frames: a fixed ring of compact records (the
// frame's bytes with the STS key blanked, its CRC words and its receive time). The field rows
// are rebuilt from the bytes only for the frame that is shown, so a frame costs one small
// allocation while held instead of a nested map built and freed 300 frames later.

#include <QByteArray>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <QVector>

namespace uwb::inspect {

struct HeldFrame {
    qint64 id = 0;
    QTime received;
    QString type;       // the list the frame is filed under
    QString structName; // as the map gave it
    QByteArray bytes;   // the frame as received, STS key bytes blanked
    qint64 length = 0;
    int cmd = 0;
    quint16 crcIn = 0;
    quint16 crcCalc = 0;
    bool crcOk = false;
    // Only for a map that is not the link's description of its own bytes (nothing to rebuild it from).
    QVariantMap info;
};

// The record of one frameInfo map. A map of the form the link builds keeps only its bytes and
// CRC words; any other map is kept whole.
HeldFrame holdFrame(const QVariantMap &frameInfo);

// The frameInfo map of a held frame: rebuilt from its bytes, equal to the one it came from.
QVariantMap frameInfoOf(const HeldFrame &frame);

// "HH:mm:ss.zzz  structName  cmd=0x01  len=40  crc=OK".
QString heldFrameText(const HeldFrame &frame);

// The newest `capacity` frames in arrival order; ids rise by one per frame, so a frame is found
// by its id without a search.
class HeldFrames
{
public:
    explicit HeldFrames(int capacity);

    int size() const { return m_count; }
    bool contains(qint64 id) const { return indexOf(id) >= 0; }
    const HeldFrame *find(qint64 id) const;
    // Stores the frame (its id must be the next one); when full, the oldest frame is moved into
    // *dropped and true is returned.
    bool append(HeldFrame frame, HeldFrame *dropped);
    void clear();

private:
    int indexOf(qint64 id) const;

    QVector<HeldFrame> m_ring;
    int m_head = 0; // slot of the oldest frame
    int m_count = 0;
};

} // namespace uwb::inspect
