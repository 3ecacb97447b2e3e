#pragma once

// The inspection description of one received frame: structure name, header facts, masked raw
// hex and one row (name, type, value, note) per field.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

#include <array>
#include <memory>

namespace uwb {

struct StsKeyRange;

// The structure name an inspection map gives a frame cut as `cmd` with `size` bytes.
QString frameStructName(quint8 cmd, qsizetype size);
// The frame offsets an inspection map masks in a frame cut as `cmd`: the key of that command,
// or of the frame's own command byte when `cmd` carries none.
StsKeyRange inspectionKeyRange(const QByteArray &frame, quint8 cmd);

// Never fails: every input yields a map.
QVariantMap buildFrameInfo(const QByteArray &frame, quint8 cmd, quint16 receivedCrc,
                           quint16 computedCrc, bool crcOk);

// The same maps for a stream of frames. Every row of a decoded frame is a function of its own
// bytes (and, for table entries, of whether the entry is in use), so a row whose bytes equal
// those of one of the last few frames with that command is shared with it: an unchanged field
// costs a compare of its bytes, not a text and a map. A frame equal to the last one of its
// command (same bytes, same CRC facts) shares that frame's whole map.
class FrameInfoBuilder
{
public:
    FrameInfoBuilder();
    ~FrameInfoBuilder();
    FrameInfoBuilder(const FrameInfoBuilder &) = delete;
    FrameInfoBuilder &operator=(const FrameInfoBuilder &) = delete;

    // `rawHex`, when given, is the frame's masked dump (`frameHexMasked`) already made for its log line.
    QVariantMap build(const QByteArray &frame, quint8 cmd, quint16 receivedCrc, quint16 computedCrc, bool crcOk,
                      const QString *rawHex = nullptr);

private:
    struct CommandCache;
    std::array<std::unique_ptr<CommandCache>, 256> m_commands; // by the command a frame was cut as
};

} // namespace uwb
