/*
 * Describes the frames exchanged with the module as tables of fields, and reads or writes a field
 * through its table entry. The tables are built once, on first use: TableBuilder expands compact
 * Row lines into FieldDef entries, and the Tables constructor then indexes the finished
 * definitions by command byte. The lookups hand out pointers into that one constant object, so
 * they stay valid while the program runs. A caller picks a definition by command and a field by
 * its shown name, then passes frame and field to readField or writeField, which work out the byte
 * position.
 */
#include "link/layouts.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"

#include <cstdlib>
#include <cstring>
#include <deque>

namespace uwb {
namespace {

using VF = ValueFormat;

// One line of a structure table: the width, count and signedness follow from the type word,
// so they cannot disagree with it.
struct Row {
    const char *name;
    // Must start with "qint" or "quint" followed by 8, 16 or 32, with an optional "[N]", because
    // size, count and sign are parsed from this text.
    const char *typeWord;
    int offset;
    VF format;
    qint64 atMost = -1;
    bool flag = false;
};

// Looks only at the digits after the first 't', so a count in brackets cannot be taken for a
// width: "quint8[16]" leaves "8[16]", matches neither 32 nor 16 and returns 1, while "qint32[4]"
// returns 4. A word without a 't' would make strchr return null.
int elementSizeOf(const char *typeWord)
{
    const char *digits = std::strchr(typeWord, 't') + 1; // after "quint" / "qint"
    if (std::strncmp(digits, "32", 2) == 0)
        return 4;
    if (std::strncmp(digits, "16", 2) == 0)
        return 2;
    return 1;
}

// atoi stops at the closing bracket, so "quint8[16]" gives 16; a word without a bracket is a
// scalar with count 1.
int countOf(const char *typeWord)
{
    const char *bracket = std::strchr(typeWord, '[');
    return bracket ? std::atoi(bracket + 1) : 1;
}

// Appends rows to one definition in the order given, which becomes the display order. It holds
// references only, so the definition and the name storage have to outlive it.
class TableBuilder
{
public:
    TableBuilder(StructDef &def, std::deque<QByteArray> &names) : m_def(def), m_names(names) {}

    void add(const Row &r, CountNote note = CountNote::None, int entry = 0)
    {
        FieldDef f{r.name, r.typeWord, r.offset, elementSizeOf(r.typeWord), countOf(r.typeWord),
                   std::strncmp(r.typeWord, "qint", 4) == 0, r.format};
        f.note = note;
        f.entryIndex = entry;
        f.atMost = r.atMost;
        f.flag = r.flag;
        m_def.fields.append(f);
    }
    void add(std::initializer_list<Row> rows)
    {
        for (const Row &r : rows)
            add(r);
    }
    // A group repeated `count` times every `stride` bytes from `base`; shown names
    // "<prefix>[i]<suffix>", or "<prefix><suffix>" when count is 0 (a single record).
    void group(const char *prefix, int base, int stride, int count, std::initializer_list<Row> rows,
               CountNote note = CountNote::None)
    {
        // A count of 0 still runs the loop once with i = 0, so the stride has no effect.
        const int n = count > 0 ? count : 1;
        for (int i = 0; i < n; ++i) {
            for (const Row &r : rows) {
                QByteArray name(prefix);
                if (count > 0)
                    name += '[' + QByteArray::number(i) + ']';
                name += r.name;
                // The field stores a bare char pointer, so its text must live as long as the
                // tables. Appending to a deque leaves existing elements in place, and the pointer
                // is taken from the stored element, not from the local name.
                m_names.push_back(name);
                // Row offsets are relative to their entry: with base 12 and stride 4, offset 2 of
                // entry 14 lands at 12 + 4 * 14 + 2 = 70. Only name, type, offset and format are
                // passed on, so a group row cannot carry a limit or a flag.
                add(Row{m_names.back().constData(), r.typeWord, base + stride * i + r.offset, r.format}, note, i);
            }
        }
    }

private:
    StructDef &m_def;
    std::deque<QByteArray> &m_names;
};

// Owns the definitions, the generated names and the lookup arrays. The lists and arrays hold
// addresses of this object's own members, so a copy would still point into the object it was
// copied from.
struct Tables {
    std::deque<QByteArray> names; // storage of generated shown names
    // Module to tool, in command order.
    StructDef ranging{"UwbTxFrame_Typedef", cmd::Ranging, 40, {}};
    StructDef rangingExt{"UwbTxFrameExt_Typedef", cmd::RangingExt, 140, {}};
    StructDef basic{"UwbGetMsgRspBasic_Typedef", cmd::GetBasicRsp, 148, {}};
    StructDef setRsp{"UwbConfigResponse_t", cmd::SetRsp, 12, {}};
    StructDef ext{"UwbGetMsgRspExt_Typedef", cmd::GetExtRsp, 244, {}};
    StructDef eui{"UwbGetEuiRsp_Typedef", cmd::GetEuiRsp, 16, {}};
    StructDef ele{"UwbGetEleLutRsp_Typedef", cmd::GetEleLutRsp, 184, {}};
    StructDef debug{"UwbDebugMsg_Typedef", cmd::Debug, 44, {}};
    // Tool to module: the SET packets in build order, sized as sent.
    StructDef setMac{"SET_MAC_ADDR(0x04)", cmd::SetMacAddr, 12, {}};
    StructDef setTargets{"SET_TARGET_LIST(0x05)", cmd::SetTargetList, 72, {}};
    StructDef setRanging{"SET_RANGING_PARAM(0x06)", cmd::SetRangingParam, 24, {}};
    StructDef setAoaLut{"SET_AOA_LUT(0x07)", cmd::SetAoaLut, 180, {}};
    StructDef setEleLut{"SET_ELE_LUT(0x0C)", cmd::SetEleLut, 180, {}};
    StructDef setStsKeyIv{"SET_STS_KEY_IV(0x08)", cmd::SetStsKeyIv, 40, {}};
    StructDef setStsParam{"SET_STS_PARAM(0x0D)", cmd::SetStsParam, 12, {}};
    StructDef setFilter{"SET_FILTER_COEFF(0x0A)", cmd::SetFilterCoeff, 12, {}};
    StructDef setAntenna{"SET_ANTENNA_PARAM(0x0E)", cmd::SetAntennaParam, 14, {}};

    QVector<const StructDef *> received{&ranging, &rangingExt, &basic, &setRsp, &ext, &eui, &ele, &debug};
    QVector<const StructDef *> setPackets{&setMac,      &setTargets,  &setRanging, &setAoaLut, &setEleLut,
                                          &setStsKeyIv, &setStsParam, &setFilter,  &setAntenna};
    // Indexed directly by the command byte: 256 slots cover every quint8 value, so a lookup needs
    // no range check, and unfilled slots stay null.
    const StructDef *byCommand[256] = {};    // received frames
    const StructDef *setByCommand[256] = {}; // SET packets
    const FieldDef *stsKey[256] = {};

    // Fills every table first and builds the indexes from them afterwards. Rows start at offset 5,
    // behind header, length and command, and each table stops two bytes short of its size: the
    // last ranging row ends at 38 of 40.
    Tables()
    {
        // Display order; ErrorCode is shown after distance_cm although it follows the angles.
        TableBuilder(ranging, names).add({
            {"DeviceType", "quint8", 5, VF::D},
            {"MyMac", "quint16", 6, VF::M},
            {"Mac", "quint16", 8, VF::M},
            {"preambleIndex", "quint8", 10, VF::D},
            {"reserved1", "quint8", 11, VF::H2},
            {"distance_cm", "qint32", 12, VF::H8D},
            {"ErrorCode", "quint16", 32, VF::H4D},
            {"Angle_RespAzimuth", "qint32", 16, VF::D},
            {"Angle_RespElevation", "qint32", 20, VF::D},
            {"Angle_InitAzimuth", "qint32", 24, VF::D},
            {"Angle_InitElevation", "qint32", 28, VF::D},
            {"rssi_dbm_x100", "qint16", 34, VF::D},
            {"FramCount", "quint8", 36, VF::D},
            {"reserved2[1]", "quint8[1]", 37, VF::B},
        });

        TableBuilder e(rangingExt, names);
        e.add({{"FramCount", "quint8", 5, VF::D}, {"rawRssi_dbm_x100", "qint16", 6, VF::D}});
        // A 64-byte record: the last row starts at 48 and takes 4 * 4 bytes. The first record
        // fills 8 to 71, the second 72 to 135, and reserved1 follows at 136.
        const std::initializer_list<Row> rxDetail = {
            {".rawAzimuthQ14", "qint32", 0, VF::D},
            {".rawElevationQ15", "qint32", 4, VF::D},
            {".rawDeltaPhase", "qint32", 8, VF::D},
            {".anglePhase[4]", "qint32[4]", 12, VF::L},
            {".rxStsFom[4]", "quint8[4]", 28, VF::L},
            {".rssiSegDbmX100[4]", "qint16[4]", 32, VF::L},
            {".custDeltaPhaseStsSegSet[4]", "quint8[4]", 40, VF::L},
            {".custDeltaPhaseValid[4]", "quint8[4]", 44, VF::L},
            {".custDeltaPhase[4]", "qint32[4]", 48, VF::L},
        };
        e.group("frame1RxDetail", 8, 64, 0, rxDetail);
        e.group("frame3RxDetail", 72, 64, 0, rxDetail);
        e.add({"reserved1[2]", "quint8[2]", 136, VF::B});

        TableBuilder(basic, names).add({
            {"DeviceType", "quint8", 5, VF::D},
            {"MyMac", "quint16", 6, VF::M},
            {"flashConfigEnable", "quint8", 8, VF::D},
            {"maxRespNumber", "quint8", 9, VF::D},
            {"Verson[3]", "quint8[3]", 10, VF::V},
            {"reserved1", "quint8", 13, VF::H2},
            {"BuildTime[4]", "quint8[4]", 14, VF::T},
            {"reserved3[2]", "quint8[2]", 18, VF::B},
            {"rxAntDelay", "quint32", 20, VF::H8D},
            {"txAntDelay", "quint32", 24, VF::H8D},
            {"rangingTimeInterval", "quint32", 28, VF::H8D},
            {"retryBackoffMaxMs", "quint32", 32, VF::H8D},
            {"dstwrRespTimeDelay", "quint32", 36, VF::H8D},
            {"rxAntIdA", "quint8", 40, VF::D},
            {"rxAntIdB", "quint8", 41, VF::D},
            {"rxAntIdC", "quint8", 42, VF::D},
            {"rxAntIdD", "quint8", 43, VF::D},
            {"switchAnt0Io", "quint8", 44, VF::D},
            {"switchAnt0Polarity", "quint8", 45, VF::D},
            {"uartProtocolVersion", "quint8", 46, VF::D},
            {"reserved6", "quint8", 47, VF::H2},
            {"txPower", "qint8", 48, VF::D},
            {"dataRate", "quint8", 49, VF::D},
            {"nChannel", "qint8", 50, VF::D},
            {"nPreambleIndex", "qint8", 51, VF::D},
            {"nPreambleLen", "quint8", 52, VF::D},
            {"nSfdType", "quint8", 53, VF::D},
            {"nStsMode", "quint8", 54, VF::D},
            {"stsSegmentNbr", "quint8", 55, VF::D},
            {"stsSegmentLen", "quint8", 56, VF::D},
            {"nStsKey[16]", "quint8[16]", 57, VF::Masked},
            {"nStsIv[16]", "quint8[16]", 73, VF::B},
            {"nRfGainOffset[4]", "qint8[4]", 89, VF::L},
            {"n38p4TuneC0", "quint8", 93, VF::D},
            {"n38p4TuneCoarse", "quint8", 94, VF::D},
            {"antDelayVersion", "quint8", 95, VF::D},
            {"reserved2", "quint8", 96, VF::H2},
            {"reserved4[3]", "quint8[3]", 97, VF::B},
            {"effectiveRxAntDelay", "quint32", 100, VF::H8D},
            {"effectiveTxAntDelay", "quint32", 104, VF::H8D},
            {"rssiLutLna", "qint16", 108, VF::D},
            {"rssiLutMixer[5]", "qint16[5]", 110, VF::L},
            {"rssiLutS1[3]", "qint16[3]", 120, VF::L},
            {"rssiLutS2[3]", "qint16[3]", 126, VF::L},
            {"rssiLutS3[3]", "qint16[3]", 132, VF::L},
            {"rssiLutReserved", "qint16", 138, VF::D},
            {"targetCount", "quint8", 140, VF::D},
            {"nAoaLutEntryCnt", "quint8", 141, VF::D},
            {"filterCoeffX1000", "quint16", 142, VF::H4D},
            {"reserved5[2]", "quint8[2]", 144, VF::B},
        });

        TableBuilder(setRsp, names).add({
            {"ResponseCmd", "quint8", 5, VF::H2},
            {"Status", "quint8", 6, VF::D},
            {"reserved[3]", "quint8[3]", 7, VF::B},
        });

        TableBuilder x(ext, names);
        x.add({
            {"DeviceType", "quint8", 5, VF::D},
            {"MyMac", "quint16", 6, VF::M},
            {"targetCount", "quint8", 8, VF::D},
            {"nAoaLutEntryCnt", "quint8", 9, VF::D},
            {"reserved[2]", "quint8[2]", 10, VF::B},
        });
        // Fifteen entries of 4 bytes take 12 to 71, and 21 entries of 8 bytes take 72 to 239,
        // which puts reserved3 at 240. Changing an entry count means recomputing the fixed offsets
        // behind it. The note and entry index tie each entry to the count field that tells whether
        // it is in use.
        x.group("targets", 12, 4, kTargetEntryCount,
                {{".Mac", "quint16", 0, VF::M}, {".preambleIndex", "qint8", 2, VF::D}, {".reserved", "quint8", 3, VF::H2}},
                CountNote::TargetCount);
        x.group("stAoaLutTbl", 72, 8, kLutEntryCount,
                {{".angle", "qint16", 0, VF::D}, {".reserved", "qint16", 2, VF::D}, {".deltaPhase", "qint32", 4, VF::D}},
                CountNote::AoaLutCount);
        x.add({"reserved3[2]", "quint8[2]", 240, VF::B});

        TableBuilder(eui, names).add({
            {"Eui[8]", "quint8[8]", 5, VF::E},
            {"reserved[1]", "quint8[1]", 13, VF::B},
        });

        TableBuilder l(ele, names);
        l.add({
            {"DeviceType", "quint8", 5, VF::D},
            {"MyMac", "quint16", 6, VF::M},
            {"nEleLutEntryCnt", "quint8", 8, VF::D},
            {"reserved0[3]", "quint8[3]", 9, VF::B},
        });
        l.group("stEleLutTbl", 12, 8, kLutEntryCount,
                {{".angleX100", "qint16", 0, VF::D}, {".reserved", "qint16", 2, VF::D}, {".deltaPhase", "qint32", 4, VF::D}},
                CountNote::EleLutCount);
        l.add({"reserved1[2]", "quint8[2]", 180, VF::B});

        TableBuilder d(debug, names);
        d.add({"reserved0[3]", "quint8[3]", 5, VF::B});
        d.add({{"debugData0", "qint32", 8, VF::D}, {"debugData1", "qint32", 12, VF::D},
               {"debugData2", "qint32", 16, VF::D}, {"debugData3", "qint32", 20, VF::D},
               {"debugData4", "qint32", 24, VF::D}, {"debugData5", "qint32", 28, VF::D},
               {"debugData6", "qint32", 32, VF::D}, {"debugData7", "qint32", 36, VF::D}});
        d.add({"reserved1[2]", "quint8[2]", 40, VF::B});

        // Field names follow the response fields they write, so one name serves both directions.
        TableBuilder(setMac, names).add({
            {"DeviceType", "quint8", 5, VF::D},
            {"MyMac", "quint16", 6, VF::M},
            {"nPreambleIndex", "qint8", 8, VF::D},
            {"reserved", "quint8", 9, VF::H2},
        });

        TableBuilder t(setTargets, names);
        t.add({{"maxRespNumber", "quint8", 5, VF::D}, {"reserved0[2]", "quint8[2]", 6, VF::B}});
        // The packet groups pass no note, so these fields keep CountNote::None, although their
        // entry index is set.
        t.group("targets", 8, 4, kTargetEntryCount,
                {{".Mac", "quint16", 0, VF::M}, {".preambleIndex", "qint8", 2, VF::D}, {".reserved", "quint8", 3, VF::H2}});
        t.add({"reserved1[2]", "quint8[2]", 68, VF::B});

        TableBuilder(setRanging, names).add({
            {"reserved[3]", "quint8[3]", 5, VF::B},
            {"rangingTimeInterval", "quint32", 8, VF::H8D},
            {"retryBackoffMaxMs", "quint32", 12, VF::H8D},
            {"dstwrRespTimeDelay", "quint32", 16, VF::H8D},
            {"txPower", "qint8", 20, VF::D},
            {"dataRate", "quint8", 21, VF::D},
        });

        const std::initializer_list<Row> aoaEntry = {
            {".angle", "qint16", 0, VF::D}, {".reserved", "qint16", 2, VF::D}, {".deltaPhase", "qint32", 4, VF::D}};
        TableBuilder a(setAoaLut, names);
        a.add({{"nAoaLutEntryCnt", "quint8", 5, VF::D}, {"reserved0[2]", "quint8[2]", 6, VF::B}});
        a.group("stAoaLutTbl", 8, 8, kLutEntryCount, aoaEntry);
        a.add({"reserved1[2]", "quint8[2]", 176, VF::B});

        const std::initializer_list<Row> eleEntry = {
            {".angleX100", "qint16", 0, VF::D}, {".reserved", "qint16", 2, VF::D}, {".deltaPhase", "qint32", 4, VF::D}};
        TableBuilder le(setEleLut, names);
        le.add({{"nEleLutEntryCnt", "quint8", 5, VF::D}, {"reserved0[2]", "quint8[2]", 6, VF::B}});
        le.group("stEleLutTbl", 8, 8, kLutEntryCount, eleEntry);
        le.add({"reserved1[2]", "quint8[2]", 176, VF::B});

        // The Masked format also decides the key lookup: the last loop of this constructor finds
        // the key field by it.
        TableBuilder(setStsKeyIv, names).add({
            {"nStsKey[16]", "quint8[16]", 5, VF::Masked},
            {"nStsIv[16]", "quint8[16]", 21, VF::B},
            {"reserved", "quint8", 37, VF::H2},
        });

        TableBuilder(setStsParam, names).add({
            {"nStsMode", "quint8", 5, VF::D},
            {"stsSegmentNbr", "quint8", 6, VF::D},
            {"stsSegmentLen", "quint8", 7, VF::D},
            {"reserved[2]", "quint8[2]", 8, VF::B},
        });

        TableBuilder(setFilter, names).add({
            {"reserved0", "quint8", 5, VF::H2},
            {"filterCoeffX1000", "quint16", 6, VF::H4D, 1000},
            {"reserved1[2]", "quint8[2]", 8, VF::B},
        });

        // The fifth value is the limit, so an antenna id of 5 is written as 3. In the last row -1
        // (no limit) has to be spelled out because the flag follows it by position.
        TableBuilder(setAntenna, names).add({
            {"DeviceType", "quint8", 5, VF::D},
            {"rxAntIdA", "quint8", 6, VF::D, 3},
            {"rxAntIdB", "quint8", 7, VF::D, 3},
            {"rxAntIdC", "quint8", 8, VF::D, 3},
            {"rxAntIdD", "quint8", 9, VF::D, 3},
            {"switchAnt0Io", "quint8", 10, VF::D},
            {"switchAnt0Polarity", "quint8", 11, VF::D, -1, true},
        });

        for (const StructDef *def : received)
            byCommand[def->command] = def;
        for (const StructDef *def : setPackets)
            setByCommand[def->command] = def;
        // Has to run after the rows are added: the stored address points into a field list, and an
        // append may reallocate that list. Only these two definitions are searched, so a Masked
        // field in another table would not be found.
        for (const StructDef *def : {&basic, &setStsKeyIv}) {
            for (const FieldDef &f : def->fields) {
                if (f.format == VF::Masked)
                    stsKey[def->command] = &f;
            }
        }
    }
};

// The object is built on the first call, and C++ makes concurrent first callers wait for that one
// construction. Afterwards it is only read.
const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

const QVector<const StructDef *> &receivedStructDefs()
{
    return tables().received;
}

const StructDef *structDefForCommand(quint8 command)
{
    return tables().byCommand[command];
}

const QVector<const StructDef *> &setPacketDefs()
{
    return tables().setPackets;
}

const StructDef *setPacketDefForCommand(quint8 command)
{
    return tables().setByCommand[command];
}

// The list position is the build order, so the target list packet gives 1 and the elevation table
// packet 4. Comparing pointers works because the array and the list refer to the same Tables
// members.
int setPacketIndexForCommand(quint8 command)
{
    const StructDef *def = setPacketDefForCommand(command);
    return def ? int(setPacketDefs().indexOf(def)) : -1;
}

const FieldDef *stsKeyFieldForCommand(quint8 command)
{
    return tables().stsKey[command];
}

const char *structNameForCommand(quint8 command)
{
    const StructDef *def = structDefForCommand(command);
    return def ? def->structName : kUnknownStructName;
}

// With the 0 of an unknown command, a test such as size < minimum rejects nothing, so the command
// has to be known before this serves as a length check.
int minimumLengthForCommand(quint8 command)
{
    const StructDef *def = structDefForCommand(command);
    return def ? def->minLength : 0;
}

// Compares the whole shown name, with index and array size: "nStsIv[16]" finds the field and
// "nStsIv" does not. The result points into def and is not the caller's to free.
const FieldDef *findField(const StructDef &def, QLatin1String name)
{
    for (const FieldDef &f : def.fields) {
        if (QLatin1String(f.name) == name)
            return &f;
    }
    return nullptr;
}

const FieldDef &fieldOf(const StructDef &def, QLatin1String name)
{
    const FieldDef *f = findField(def, name);
    if (!f)
        qFatal("no field %s in %s", name.data(), def.structName);
    return *f;
}

// The 64-bit result holds both ranges: the bytes FF FF FF FF read as 4294967295 in a quint32 and
// as -1 in a qint32. An element outside the array reads as 0, which looks the same as a stored
// zero.
qint64 readField(const QByteArray &frame, const FieldDef &f, int element)
{
    if (element < 0 || element >= f.count)
        return 0;
    const quint32 raw = readLe(frame, f.offset + element * f.elementSize, f.elementSize);
    return f.isSigned ? qint64(signExtend(raw, f.elementSize)) : qint64(raw);
}

// Truncation comes before the limit. For filterCoeffX1000 (2 bytes, limit 1000), 1500 is stored as
// 1000, 65636 is cut to 100 and stored as 100, and -1 becomes 65535 and then 1000. An element
// outside the array leaves the frame untouched.
void writeField(QByteArray &frame, const FieldDef &f, qint64 value, int element)
{
    if (element < 0 || element >= f.count)
        return;
    quint32 raw = static_cast<quint32>(value);
    // Four-byte fields skip the mask because shifting a 32-bit value by 32 is undefined, and the
    // cast has already cut them to size. For two bytes the mask is 0xFFFF.
    if (f.elementSize < 4)
        raw &= (1u << (8 * f.elementSize)) - 1;
    if (f.flag)
        raw = raw != 0 ? 1 : 0;
    else if (f.atMost >= 0 && raw > quint64(f.atMost))
        raw = quint32(f.atMost);
    writeLe(frame, f.offset + element * f.elementSize, f.elementSize, raw);
}

// Searches the received structures only; a SET packet is written through writeField with a field
// of its own definition.
void setField(QByteArray &frame, quint8 command, QLatin1String name, qint64 value, int element)
{
    const StructDef *def = structDefForCommand(command);
    const FieldDef *f = def ? findField(*def, name) : nullptr;
    if (f)
        writeField(frame, *f, value, element);
}

// A result of 0 can mean a stored zero, an unknown command or name, or an element out of range;
// findField tells whether the name exists.
qint64 getField(const QByteArray &frame, quint8 command, QLatin1String name, int element)
{
    const StructDef *def = structDefForCommand(command);
    const FieldDef *f = def ? findField(*def, name) : nullptr;
    return f ? readField(frame, *f, element) : 0;
}

QByteArray blankFrame(quint8 command)
{
    const StructDef *def = structDefForCommand(command);
    return def ? blankFrame(*def) : QByteArray();
}

// The length field holds the full frame size, header included: 12 for SET_MAC_ADDR. The other
// bytes stay zero, so the payload has to be written before a CRC is computed over the frame.
QByteArray blankFrame(const StructDef &def)
{
    QByteArray frame(def.minLength, '\0');
    frame[0] = static_cast<char>(kHeader0);
    frame[1] = static_cast<char>(kHeader1);
    writeU16(frame, kLengthOffset, static_cast<quint32>(def.minLength));
    frame[kCommandOffset] = static_cast<char>(def.command);
    return frame;
}

} // namespace uwb
