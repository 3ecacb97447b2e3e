#pragma once

// Every wire structure the module sends, described once as a table of fields. The payload
// readers, the inspection rows and the encoders of the simulator all walk these tables, so an
// offset or a signedness is written down in exactly one place.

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

    int byteSize() const { return elementSize * count; }
    int endOffset() const { return offset + byteSize(); }
};

struct StructDef {
    const char *structName;
    quint8 command;
    int minLength;
    QVector<FieldDef> fields; // display order
};

const StructDef *structDefForCommand(quint8 command);   // nullptr for unknown commands
const FieldDef *findField(const StructDef &def, QLatin1String name); // exact shown name; nullptr if none
qint64 readField(const QByteArray &frame, const FieldDef &f, int element = 0);  // sign per isSigned
void writeField(QByteArray &frame, const FieldDef &f, qint64 value, int element = 0);
// Convenience by name, used by encoders and the simulator: frame must be long enough already.
// An unknown command or name writes nothing / reads 0.
void setField(QByteArray &frame, quint8 command, QLatin1String name, qint64 value, int element = 0);
qint64 getField(const QByteArray &frame, quint8 command, QLatin1String name, int element = 0);
// A zeroed frame of the structure's minimum length with header, length field and cmd set (CRC not filled).
// Empty for an unknown command.
QByteArray blankFrame(quint8 command);

} // namespace uwb
