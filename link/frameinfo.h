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

// The same maps for a stream of frames. A row whose texts equal those of the same row of the
// previous frame with that command is shared with it instead of being built again: in a ranging
// stream about half of the rows (header, type, addresses, reserved bytes) repeat frame after frame.
class FrameInfoBuilder
{
public:
    QVariantMap build(const QByteArray &frame, quint8 cmd, quint16 receivedCrc, quint16 computedCrc, bool crcOk);

private:
    struct CachedRow {
        QString value;
        QString note;
        QVariant row;
    };
    QHash<quint8, QList<CachedRow>> m_rows; // by command, for fully decoded frames only
};

} // namespace uwb
