/*
 * Holds the configuration form as data. Small constexpr helpers build the rows of kFields, and
 * makeFields copies them once, at first access, filling in the default texts that come from the
 * schema. Callers reach a row by its index, which is its place in the form, or look that index up
 * by key with fieldIndex. A second table, kGroups, ties a group of fields to its command and its
 * Apply button. Inserting a row shifts the indexes after it, so an index should be looked up and
 * not written down as a number.
 */
#include "config/configfields.h"

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/layouts.h"

#include <QByteArray>

#include <array>
#include <iterator>
#include <vector>

namespace uwb::config {

namespace {

namespace k = uwb::key;

// The largest 32-bit signed value, used by text() as the upper bound of its fields.
constexpr int kIntMax = 2147483647;
// A line edit's default text that is the configuration schema's default for its key.
constexpr const char *kSchemaDefault = nullptr;

// Each option pairs a shown label with the value it stands for. The values need not start at 0 or
// be consecutive, so a position in the list is not a value: here position 0 holds -1.
constexpr Option kDeviceTypeOptions[] = {
    {"unknown=-1（未知）", -1}, {"resp(anchor)=0（基站）", 0}, {"init(tag)=1（标签）", 1}};
constexpr Option kSwitchIoOptions[] = {{"4", 4}, {"7", 7}};
constexpr Option kSfdOptions[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}};
constexpr Option kStsModeOptions[] = {
    {"MODE_0（枚举值 0）", 0}, {"MODE_1（枚举值 1）", 1}, {"MODE_2（枚举值 2）", 2}, {"MODE_3（枚举值 3）", 3}};
// The value is the number of segments less one: 3 segments are stored as 2.
constexpr Option kStsSegmentNbrOptions[] = {{"1 segment（1 段，枚举值 0）", 0},
                                           {"2 segments（2 段，枚举值 1）", 1},
                                           {"3 segments（3 段，枚举值 2）", 2},
                                           {"4 segments（4 段，枚举值 3）", 3}};
// The length is 16 shifted left by the value: 3 gives 16 << 3 = 128, and the last value, 4, gives
// 256.
constexpr Option kStsSegmentLenOptions[] = {
    {"16（枚举值 0）", 0}, {"32（枚举值 1）", 1}, {"64（枚举值 2）", 2}, {"128（枚举值 3）", 3}, {"256（枚举值 4）", 4}};

// The second number matches the count of column headings. The 15 equals the upper bound of the
// maxRespNumber field, and the 21 of the two tables below equals that of nAoaLutEntryCnt and
// nEleLutEntryCnt; change a size and its count field together.
constexpr TableSpec kTargetsTable{15, 3, {"MAC（地址）", "preambleIndex（前导码索引）", "reserved（保留）"}, k::entry::mac};
constexpr TableSpec kAoaTable{21, 3, {"angle（角度）", "deltaPhase（相位差）", "Calibrate（校准）"}, k::entry::angle};
constexpr TableSpec kEleTable{
    21, 3, {"angleX100（俯仰角，0.01 度）", "deltaPhase（相位差）", "Calibrate（校准）"}, k::entry::angleX100};
// This table and the three after it have a single row and no entry key; the RowTable fields use
// them.
constexpr TableSpec kMixerTable{1, 5, {"m0", "m1", "m2", "m3", "m4"}, {}};
constexpr TableSpec kS1Table{1, 3, {"s1_0", "s1_1", "s1_2"}, {}};
constexpr TableSpec kS2Table{1, 3, {"s2_0", "s2_1", "s2_2"}, {}};
constexpr TableSpec kS3Table{1, 3, {"s3_0", "s3_1", "s3_2"}, {}};

// The braces fill the first five members by position, so their order in Field must stay key,
// group, kind, label, name. Members not set here keep their defaults until a more specific helper
// assigns them.
constexpr Field base(QLatin1String key, Group group, Kind kind, const char *label, const char *name, RoleRule role)
{
    Field f{key, group, kind, label, name};
    f.role = role;
    return f;
}

// Flags and tooltip come last because many rows need neither. A row that wants a tooltip but no
// flags has to pass NoFlags explicitly, as txPower does.
constexpr Field spin(QLatin1String key, Group group, const char *label, const char *name, int minimum, int maximum,
                     int defaultValue, RoleRule role, unsigned flags = NoFlags, const char *tooltip = nullptr)
{
    Field f = base(key, group, Kind::Spin, label, name, role);
    f.minimum = minimum;
    f.maximum = maximum;
    f.defaultValue = defaultValue;
    f.flags = flags;
    f.tooltip = tooltip;
    return f;
}

// N is deduced from the array, so optionCount cannot disagree with the list. defaultValue is an
// option's value and not its position: switchAnt0Io passes 4, although its list has only two
// entries. The field keeps a pointer to the array, which must therefore outlive it, as the
// namespace constants do.
template <int N>
constexpr Field combo(QLatin1String key, Group group, const char *label, const char *name, const Option (&options)[N],
                      int defaultValue, RoleRule role, const char *tooltip = nullptr)
{
    Field f = base(key, group, Kind::Combo, label, name, role);
    f.options = options;
    f.optionCount = N;
    f.defaultValue = defaultValue;
    f.tooltip = tooltip;
    return f;
}

// Takes the kind as an argument because several kinds share this shape, among them UIntText,
// HexText and Channel. A null defaultText is replaced later only for UIntText; a row of another
// kind has to pass its own text. The bounds 0 to kIntMax are set for all of these kinds, hex texts
// included.
constexpr Field text(Kind kind, QLatin1String key, Group group, const char *label, const char *name,
                     const char *defaultText, RoleRule role, const char *tooltip = nullptr)
{
    Field f = base(key, group, kind, label, name, role);
    f.minimum = 0;
    f.maximum = kIntMax;
    f.defaultText = defaultText;
    f.tooltip = tooltip;
    return f;
}

constexpr Field table(Kind kind, QLatin1String key, Group group, const char *name, const TableSpec &shape, RoleRule role)
{
    Field f = base(key, group, kind, nullptr, name, role);
    // Only the address is kept, so the shape must be a namespace constant; a temporary would bind
    // to the parameter too and leave the pointer dangling.
    f.table = &shape;
    return f;
}

// Builds an ordinary spin field and then changes its kind, so that one range and a default of 0
// serve the whole list. The nRfGainOffset row, for instance, asks for 4 values, each from -128 to
// 127.
constexpr Field spinList(QLatin1String key, const char *name, int count, int minimum, int maximum, RoleRule role)
{
    Field f = spin(key, Group::Hidden, nullptr, name, minimum, maximum, 0, role);
    f.kind = Kind::SpinList;
    f.count = count;
    return f;
}

constexpr Field check(QLatin1String key, const char *name, const char *checkText, RoleRule role)
{
    Field f = base(key, Group::Hidden, Kind::Check, nullptr, name, role);
    // For this kind defaultText carries the caption of the check box, not a default value.
    f.defaultText = checkText;
    return f;
}

// The row is stored under the rangingTimeInterval key although its label and widget speak of a
// frequency, so fieldIndex finds it by the interval's key.
constexpr Field frequency()
{
    Field f = base(k::rangingTimeInterval, Group::RangingParam, Kind::Frequency, "communicationHz（通讯频率）",
                   "comboBoxCommunicationHz", RoleRule::Frequency);
    f.defaultValue = 50;
    return f;
}

// The character after G is the last hex digit of the command on the group's Apply button: G4 goes
// with 0x04, GE with 0x0E and GC with 0x0C. GH is the exception, as hidden fields have no entry in
// kGroups.
constexpr Group G4 = Group::MacAddr;
constexpr Group G5 = Group::TargetList;
constexpr Group G6 = Group::RangingParam;
constexpr Group GE = Group::AntennaParam;
constexpr Group G7 = Group::AoaLut;
constexpr Group GC = Group::EleLut;
constexpr Group GD = Group::StsParam;
constexpr Group G8 = Group::StsKeyIv;
constexpr Group GA = Group::FilterCoeff;
constexpr Group GH = Group::Hidden;
using R = RoleRule;

// In form order; filling walks it in this order too, so the role and the responder count are
// in place before the frequency is matched against their limit.
constexpr Field kFields[] = {
    combo(k::deviceType, G4, "deviceType(readonly)（设备类型，只读）", "comboBoxDeviceType", kDeviceTypeOptions, -1,
          R::BuildTimeRole),
    spin(k::initMacAddr, G4, "initMacAddr（标签 MAC 地址）", "spinBoxInitMacAddr", 0, 65535, 0, R::InitOnly, HexDisplay),
    spin(k::respMacAddr, G4, "respMacAddr（基站 MAC 地址）", "spinBoxRespMacAddr", 0, 65535, 0, R::RespMac, HexDisplay),
    spin(k::nPreambleIndex, G4, "nPreambleIndex（前导码索引）", "spinBoxPreambleIndex", -128, 127, 0, R::PreambleIndex),

    spin(k::maxRespNumber, G5, "maxRespNumber（最大响应数量）", "spinBoxMaxRespNumber", 0, 15, 0, R::InitOnly, NoArrows),
    table(Kind::TargetTable, k::targets, G5, "tableWidgetTargets", kTargetsTable, R::InitOnly),

    frequency(),
    text(Kind::UIntText, k::retryBackoffMaxMs, G6, "retryBackoffMaxMs(ms)（失败重试随机退避最大时间，0关闭）",
         "lineEditRetryBackoffMaxMs", kSchemaDefault, R::RetryBackoff,
         "0 disables retry backoff; nonzero means random 0..N ms（0 表示关闭退避，非 0 表示随机 0..N ms）"),
    text(Kind::UIntText, k::dstwrRespTimeDelay, G6, "dstwrRespTimeDelay(tick)（DSTWR 应答延迟）",
         "lineEditDstwrRespTimeDelay", kSchemaDefault, R::DstwrDelay,
         "DSTWR reply delay in UWB ticks; 499200 is the stable default（DSTWR 应答延迟 tick，499200 为稳定默认值）"),
    spin(k::txPower, G6, "txPower（发射功率）", "spinBoxTxPower", 0, 63, 0, R::Always, NoFlags,
         "V2 raw transmit-power level, range 0..63（厂家 V2 原始发射功率等级，范围 0~63）"),
    text(Kind::DataRate, k::dataRate, G6, "dataRate（数据速率）", "comboBoxUwbDataRate", "0", R::Always),

    spin(k::rxAntIdA, GE, "rxAntIdA（天线槽位 A）", "spinBoxRxAntIdA", 0, 3, 0, R::Antenna, NoArrows | AllowWheel),
    spin(k::rxAntIdB, GE, "rxAntIdB（天线槽位 B）", "spinBoxRxAntIdB", 0, 3, 0, R::Antenna, NoArrows | AllowWheel),
    spin(k::rxAntIdC, GE, "rxAntIdC（天线槽位 C）", "spinBoxRxAntIdC", 0, 3, 0, R::Antenna, NoArrows | AllowWheel),
    spin(k::rxAntIdD, GE, "rxAntIdD（天线槽位 D）", "spinBoxRxAntIdD", 0, 3, 0, R::Antenna, NoArrows | AllowWheel),
    combo(k::switchAnt0Io, GE, "switchAnt0Io（天线 0 切换 IO，仅 4/7）", "comboBoxSwitchAnt0Io", kSwitchIoOptions, 4,
          R::AntennaIo, "Resp runtime Ant0 switch IO（基站运行时 Ant0 切换 IO，仅支持 4 或 7）"),
    spin(k::switchAnt0Polarity, GE, "switchAnt0Polarity（天线 0 切换极性）", "spinBoxSwitchAnt0Polarity", 0, 1, 0,
         R::Antenna, NoArrows, "0: RX_H/TX_L, 1: RX_L/TX_H（0: 收高发低，1: 收低发高）"),

    spin(k::nAoaLutEntryCnt, G7, "nAoaLutEntryCnt（AOA 条目数）", "spinBoxAoaLutEntryCnt", 0, 21, 0, R::RespOnly,
         NoArrows),
    table(Kind::LutTable, k::aoaLut, G7, "tableWidgetAoaLut", kAoaTable, R::RespOnly),

    spin(k::nEleLutEntryCnt, GC, "nEleLutEntryCnt（俯仰 LUT 条目数）", "spinBoxEleLutEntryCnt", 0, 21, 0,
         R::RespOnlyEditable, NoArrows),
    table(Kind::LutTable, k::eleLut, GC, "tableWidgetEleLut", kEleTable, R::RespOnlyEditable),

    combo(k::nStsMode, GD, "nStsMode（STS 模式）", "comboBoxStsMode", kStsModeOptions, 0, R::KnownRole,
          "Set via SET_STS_PARAM(0x0D)（通过 0x0D 下发）"),
    combo(k::stsSegmentNbr, GD, "stsSegmentNbr（STS 段数量）", "comboBoxStsSegmentNbr", kStsSegmentNbrOptions, 0,
          R::KnownRole, "0/1/2/3 => 1/2/3/4 segments（0/1/2/3 对应 1/2/3/4 段）"),
    combo(k::stsSegmentLen, GD, "stsSegmentLen（STS 段长度）", "comboBoxStsSegmentLen", kStsSegmentLenOptions, 0,
          R::KnownRole, "0/1/2/3/4 => 16/32/64/128/256（枚举值映射段长）"),

    text(Kind::HexText, k::nStsIvHex, G8, "nStsIv（STS 初始向量）", "lineEditStsIv", kDefaultStsIvHex, R::Always),

    spin(k::filterCoeffX1000, GA, "filterCoeffX1000（滤波系数，0..1000 => 0.000..1.000）", "spinBoxFilterCoeffX1000", 0,
         1000, 0, R::FilterCoeff, NoFlags, "0..1000 maps to 0.000..1.000（对应 0.000..1.000）"),

    check(k::flashConfigEnable, "checkBoxFlashConfigEnable", "Enable Flash Config（启用 Flash 配置）",
          R::ReadonlyProtocol),
    text(Kind::HexText, k::nStsKeyHex, GH, nullptr, "lineEditStsKey", kDefaultStsKeyHex, R::Always),
    text(Kind::UIntText, k::rxAntDelay, GH, nullptr, "lineEditRxAntDelay", "0", R::ReadonlyProtocol),
    text(Kind::UIntText, k::txAntDelay, GH, nullptr, "lineEditTxAntDelay", "0", R::ReadonlyProtocol),
    spin(k::uartProtocolVersion, GH, nullptr, "spinBoxUartProtocolVersion", 0, 1, 1, R::ReadonlyProtocol, NoArrows),
    combo(k::nSfdType, GH, nullptr, "comboBoxSfdType", kSfdOptions, 0, R::ReadonlyProtocol),
    spinList(k::nRfGainOffset, "spinBoxRfGainOffset", 4, -128, 127, R::Calibration),
    spin(k::n38p4TuneC0, GH, nullptr, "spinBoxTuneC0", 0, 255, 0, R::Calibration, NoArrows),
    spin(k::n38p4TuneCoarse, GH, nullptr, "spinBoxTuneCoarse", 0, 255, 0, R::Calibration, NoArrows),
    spin(k::antDelayVersion, GH, nullptr, "spinBoxAntDelayVersion", 0, 255, 0, R::Calibration, NoArrows),
    spin(k::rssiLutLna, GH, nullptr, "spinBoxRssiLutLna", -32768, 32767, 0, R::Calibration),
    spin(k::rssiLutReserved, GH, nullptr, "spinBoxRssiLutReserved", -32768, 32767, 0, R::Calibration),
    table(Kind::RowTable, k::rssiLutMixer, GH, "tableWidgetRssiLutMixer", kMixerTable, R::Calibration),
    table(Kind::RowTable, k::rssiLutS1, GH, "tableWidgetRssiLutS1", kS1Table, R::Calibration),
    table(Kind::RowTable, k::rssiLutS2, GH, "tableWidgetRssiLutS2", kS2Table, R::Calibration),
    table(Kind::RowTable, k::rssiLutS3, GH, "tableWidgetRssiLutS3", kS3Table, R::Calibration),
    text(Kind::Channel, k::nChannel, GH, nullptr, "comboBoxUwbChannel", "0", R::ReadonlyProtocol),
    text(Kind::Prf, {}, GH, nullptr, "comboBoxUwbPrf", "0", R::ReadonlyProtocol),
    text(Kind::PreambleLen, k::nPreambleLen, GH, nullptr, "comboBoxUwbPreamble", "0", R::ReadonlyProtocol),
    text(Kind::TagId, {}, GH, nullptr, "lineEditTagId", "0", R::None),
};

// The command of each group is link/'s code; its logged name is that packet's name in the
// structure tables.
constexpr GroupSpec kGroups[kGroupCount] = {
    {Group::MacAddr, "0x04 SET_MAC_ADDR（设置 MAC 地址）", cmd::SetMacAddr, "Apply 0x04（应用 0x04）",
     "pushButtonApplyMacAddr"},
    {Group::TargetList, "0x05 SET_TARGET_LIST（设置目标列表）", cmd::SetTargetList, "Apply 0x05（应用 0x05）",
     "pushButtonApplyTargetList"},
    {Group::RangingParam, "0x06 SET_RANGING_PARAM（设置测距参数）", cmd::SetRangingParam, "Apply 0x06（应用 0x06）",
     "pushButtonApplyRangingParam"},
    {Group::AntennaParam, "0x0E SET_ANTENNA_PARAM（设置天线参数）", cmd::SetAntennaParam, "Apply 0x0E（应用 0x0E）",
     "pushButtonApplyAntennaParam"},
    {Group::AoaLut, "0x07 SET_AOA_LUT（设置 AOA 查找表）", cmd::SetAoaLut, "Apply 0x07（应用 0x07）",
     "pushButtonApplyAoaLut"},
    {Group::EleLut, "0x0B GET_ELE_LUT（获取俯仰角 LUT）", cmd::SetEleLut, "Apply 0x0C（应用 0x0C）",
     "pushButtonApplyEleLut"},
    {Group::StsParam, "0x0D SET_STS_PARAM（设置 STS 参数）", cmd::SetStsParam, "Apply 0x0D（应用 0x0D）",
     "pushButtonApplyStsParam"},
    {Group::StsKeyIv, "0x08 SET_STS_KEY_IV（设置 STS IV）", cmd::SetStsKeyIv, "Apply 0x08（应用 0x08）",
     "pushButtonApplyStsKeyIv"},
    {Group::FilterCoeff, "0x0A SET_FILTER_COEFF（设置滤波系数）", cmd::SetFilterCoeff, "Apply 0x0A（应用 0x0A）",
     "pushButtonApplyFilterCoeff"},
};

using FieldTable = std::array<Field, std::size(kFields)>;

// kFields with the schema's defaults in place of kSchemaDefault.
FieldTable makeFields()
{
    // Field holds a bare pointer to its text, so the strings must outlive this function; in a
    // local vector they would be freed on return.
    static std::vector<QByteArray> texts; // owns the default texts for the life of the program
    // At most one text is added per row, so this capacity is enough for the whole loop.
    texts.reserve(std::size(kFields));
    FieldTable t;
    for (size_t i = 0; i < t.size(); ++i) {
        // A copy, because the rows of kFields are constant and cannot be completed in place.
        Field f = kFields[i];
        // Both conditions matter: rxAntDelay is a UIntText too but brings its own "0" and keeps
        // it, while retryBackoffMaxMs and dstwrRespTimeDelay pass null and are filled in from the
        // schema.
        if (f.kind == Kind::UIntText && !f.defaultText) {
            const ConfigKeyDef *def = configKeyDef(f.key);
            // The number becomes decimal text, so a schema default of 20 would be shown as "20". A
            // key the schema doesn't know falls back to "0", which keeps defaultText from staying
            // null.
            texts.push_back(QByteArray::number(def ? def->defaultValue : 0));
            f.defaultText = texts.back().constData();
        }
        t[i] = f;
    }
    return t;
}

// The local static makes makeFields run once, on the first call, so references handed out by
// field() stay valid and the text store is filled a single time.
const FieldTable &fields()
{
    static const FieldTable table = makeFields();
    return table;
}

} // namespace

// Counts kFields, which also sizes FieldTable, so the result holds for the completed table without
// building it.
int fieldCount()
{
    return int(std::size(kFields));
}

// The index is not checked and must lie between 0 and fieldCount() - 1. The -1 that fieldIndex
// returns for a miss has to be caught before it gets here, since the cast turns it into a huge
// position.
const Field &field(int index)
{
    return fields()[size_t(index)];
}

int fieldIndex(QLatin1String key)
{
    // The Prf and TagId rows have an empty key. Without this test an empty search key would match
    // the first of them instead of reporting a miss.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < fieldCount(); ++i) {
        if (fields()[size_t(i)].key == key)
            return i;
    }
    return -1;
}

// Takes a position in kGroups, from 0 to kGroupCount - 1 and unchecked, not a Group value;
// groupSpecFor does the lookup by Group.
const GroupSpec &groupSpec(int index)
{
    return kGroups[index];
}

// Finds the name through the packet definition for this group's command, so it follows the
// structure tables. A command without a definition gives an empty string and not null, and the
// result can be used as text without a test.
const char *GroupSpec::commandLabel() const
{
    const StructDef *packet = setPacketDefForCommand(command);
    return packet ? packet->structName : "";
}

// Group::Hidden has no entry in kGroups, so callers walking over fields must expect null for the
// hidden ones.
const GroupSpec *groupSpecFor(Group group)
{
    for (const GroupSpec &g : kGroups) {
        if (g.group == group)
            return &g;
    }
    return nullptr;
}

} // namespace uwb::config
