#pragma once

// Every wire structure of the protocol, described once as a table of fields: the frames the
// module sends and the nine SET packets the tool sends. The payload readers, the inspection rows,
// the packet builder, the key masking and the simulator's encoders and applier all walk these
// tables, so an offset, a width, a signedness or a limit is written down in exactly one place.

#include <QByteArray>
#include <QLatin1String>
#include <QVector>
#include <QtGlobal>

namespace uwb {

constexpr int kTargetEntryCount = 15; // targets[] of the extended response
constexpr int kLutEntryCount = 21;    // stAoaLutTbl[] and stEleLutTbl[]

// How a field's value is written on the inspection page.
enum class ValueFormat { D, H2, H4, H4D, H8D, M, B, E, L, V, T, Masked };

// Which count field marks the entries of a repeated table as in use.
enum class CountNote : quint8 { None, TargetCount, AoaLutCount, EleLutCount };

struct FieldDef {
    const char *name;      // shown name, e.g. "MyMac", "frame1RxDetail.rawDeltaPhase", "nStsKey[16]"
    const char *typeWord;  // "quint16", "qint32[4]", "quint8[16]"
    int offset;            // frame offset of the first byte
    int elementSize;       // 1, 2 or 4
    int count;             // 1 for scalars, N for arrays
    bool isSigned;
    ValueFormat format;
    CountNote note = CountNote::None; // entries of targets / stAoaLutTbl / stEleLutTbl
    int entryIndex = 0;               // index of that entry
    qint64 atMost = -1;               // a written value above it (after truncation) is sent as it
    bool flag = false;                // written as 1 when non-zero, else 0

    int byteSize() const { return elementSize * count; }
    int endOffset() const { return offset + byteSize(); }
};

struct StructDef {
    const char *structName; // received: the structure name; SET packets: the name as logged
    quint8 command;
    int minLength;          // received: the minimum frame length; SET packets: the packet size
    QVector<FieldDef> fields; // display order
};

// The frames the module sends, in command order; the one list of received commands.
const QVector<const StructDef *> &receivedStructDefs();
const StructDef *structDefForCommand(quint8 command);   // received frames; nullptr for unknown commands
// Structure name of a received command code; "UnknownFrame" for codes the module never sends.
const char *structNameForCommand(quint8 command);
// Minimum frame length of a received command code; 0 when the code is unknown.
int minimumLengthForCommand(quint8 command);
// The nine SET packets, in build order ("SET_MAC_ADDR(0x04)" first).
const QVector<const StructDef *> &setPacketDefs();
const StructDef *setPacketDefForCommand(quint8 command); // nullptr for a command that is no SET packet
int setPacketIndexForCommand(quint8 command);            // 0..8, -1 if none
// The field of the STS key in a frame of this command (a 0x82 response or a SET_STS_KEY_IV
// packet), whichever direction it travels; nullptr for commands that carry no key.
const FieldDef *stsKeyFieldForCommand(quint8 command);
const FieldDef *findField(const StructDef &def, QLatin1String name); // exact shown name; nullptr if none
// A field every caller knows to exist (a fixed name of the tables); aborts on a typo.
const FieldDef &fieldOf(const StructDef &def, QLatin1String name);
qint64 readField(const QByteArray &frame, const FieldDef &f, int element = 0);  // sign per isSigned
// Truncates to the field's width, then applies its limit or flag.
void writeField(QByteArray &frame, const FieldDef &f, qint64 value, int element = 0);
// Convenience by name, used by encoders and the simulator: frame must be long enough already.
// An unknown command or name writes nothing / reads 0.
void setField(QByteArray &frame, quint8 command, QLatin1String name, qint64 value, int element = 0);
qint64 getField(const QByteArray &frame, quint8 command, QLatin1String name, int element = 0);
// A zeroed frame of the structure's minimum length with header, length field and cmd set (CRC not filled).
// Empty for an unknown command.
QByteArray blankFrame(quint8 command);
QByteArray blankFrame(const StructDef &def);

} // namespace uwb
