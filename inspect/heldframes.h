#pragma once

// The struct debug page's store of the newest frames: a fixed ring of compact records (the
// frame's bytes with the STS key blanked, its CRC words and its receive time). The field rows
// are rebuilt from the bytes only for the frame that is shown, so a frame costs no allocation
// while held (a slot's byte buffer is reused) instead of a nested map built and freed 300 frames
// later.

#include "link/inspectableframe.h"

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
    quint16 module = 0; // the module it came from (the hub's id), 0 when not known
    // Only for a map that is not the link's description of its own bytes (nothing to rebuild it from).
    QVariantMap info;
};

// The record of one frameInfo map. A map of the form the link builds keeps only its bytes and
// CRC words; any other map is kept whole.
HeldFrame holdFrame(const QVariantMap &frameInfo);
// The same written over *frame (all but its id and receive time), reusing its byte buffer.
void holdFrameInto(const QVariantMap &frameInfo, HeldFrame *frame);

// The record of a frame as the link cut it: the same record its map would give, without the map.
void holdFrameInto(const InspectableFrame &cut, HeldFrame *frame);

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
    // The held frames by age, 0 the oldest.
    const HeldFrame &at(int index) const { return m_ring.at((m_head + index) % m_ring.size()); }
    // Id of the oldest held frame; 0 when none is held.
    qint64 oldestId() const { return m_count ? m_ring.at(m_head).id : 0; }
    // The slot of a new newest frame with this id (it must rise by one per frame), dropping the
    // oldest frame when full. The slot still holds an old frame's contents, to be written over.
    HeldFrame &append(qint64 id);
    void clear();

private:
    int indexOf(qint64 id) const;

    QVector<HeldFrame> m_ring;
    int m_head = 0; // slot of the oldest frame
    int m_count = 0;
};

} // namespace uwb::inspect
