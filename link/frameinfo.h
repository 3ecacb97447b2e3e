#pragma once

// The inspection description of one received frame: structure name, header facts, masked raw
// hex and one row (name, type, value, note) per field.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

namespace uwb {

// Never fails: every input yields a map.
QVariantMap buildFrameInfo(const QByteArray &frame, quint8 cmd, quint16 receivedCrc,
                           quint16 computedCrc, bool crcOk);

// The same maps for a stream of frames. A row whose texts equal those of the same row in one of
// the last few frames with that command is shared with it instead of being built again: in a
// ranging stream from a few peers more than half of the rows (header, type, addresses, reserved
// bytes, per-peer values) repeat, and every row built is one more to free later.
class FrameInfoBuilder
{
public:
    // `rawHex`, when given, is the frame's masked dump (`frameHexMasked`) already made for its log line.
    QVariantMap build(const QByteArray &frame, quint8 cmd, quint16 receivedCrc, quint16 computedCrc, bool crcOk,
                      const QString *rawHex = nullptr);

private:
    static constexpr int kRowsPerSlot = 8; // recent distinct texts kept per row

    struct CachedRow {
        QString value;
        QString note;
        QVariant row;
    };
    struct CachedSlot {
        QList<CachedRow> rows;
        int next = 0;    // the entry replaced next once the slot is full
        int misses = 0;  // lookups in a row that found nothing
        int skipped = 0; // lookups left out since the row kept changing
    };
    static constexpr int kMissesBeforeSkip = 32;
    static constexpr int kRetryEvery = 64;
    QHash<quint8, QList<CachedSlot>> m_rows; // by command and row, for fully decoded frames only
};

} // namespace uwb
