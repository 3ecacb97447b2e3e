#pragma once

// Every field of the configuration form, declared once: the key it carries, the group (SET
// command) it belongs to, its row label, widget kind, range or options, default, tooltip at
// build and role rule. Building, reset, role editability, fill and collect all walk this table.

#include "config/configroles.h"

#include <QLatin1String>
#include <QtGlobal>

namespace uwb::config {

enum class Group {
    MacAddr,
    TargetList,
    RangingParam,
    AntennaParam,
    AoaLut,
    EleLut,
    StsParam,
    StsKeyIv,
    FilterCoeff,
    Hidden,   // value carriers: filled and collected, never laid out
};

enum class Kind {
    Check,        // check box; int 1/0
    Combo,        // combo box with item data; int
    Spin,         // spin box; int
    UIntText,     // line edit with an integer validator; 64-bit unsigned decimal
    HexText,      // free-text line edit (STS key or IV); trimmed string
    SpinList,     // `count` spin boxes carrying a list of ints
    Frequency,    // the communicationHz combo box; rangingTimeInterval as 32-bit unsigned
    Channel,      // the page's channel combo box (text); nChannel
    Prf,          // the page's PRF combo box: shows the PRF part of dataRate, carries no key
    DataRate,     // the page's data-rate combo box (text); dataRate
    PreambleLen,  // the page's preamble combo box (text); nPreambleLen
    TagId,        // the page's tag id line edit: hidden, carries no key
    TargetTable,  // 15 × 3 table of maps {mac, preambleIndex, reserved}
    LutTable,     // 21 × 3 table of maps {angle key, reserved = 0, deltaPhase}
    RowTable,     // one-row table carrying a list of ints
};

enum FieldFlag : unsigned {
    NoFlags = 0,
    HexDisplay = 1u << 0,  // spin box shows hexadecimal with the prefix "0x"
    NoArrows = 1u << 1,    // spin box without step buttons
    AllowWheel = 1u << 2,  // the wheel changes the value instead of scrolling the page
};

struct Option
{
    const char *text;
    int data;
};

struct TableSpec
{
    int rows;
    int columns;
    const char *headers[5];
    QLatin1String column0Key; // element key of column 0 (LUT: the angle key)
};

struct Field
{
    QLatin1String key;           // empty for the two page widgets that carry no key
    Group group;
    Kind kind;
    const char *label;           // row label; nullptr for tables and hidden carriers
    const char *objectName;
    int minimum = 0;             // spin range, or the validator's range
    int maximum = 0;
    int count = 0;               // SpinList: number of spin boxes
    const Option *options = nullptr;
    int optionCount = 0;
    int defaultValue = 0;        // spin value, combo item data, check state
    const char *defaultText = nullptr; // line edits and page combo boxes
    const char *tooltip = nullptr;     // tooltip at build
    RoleRule role = RoleRule::Always;
    unsigned flags = NoFlags;
    const TableSpec *table = nullptr;
};

int fieldCount();
const Field &field(int index);
// Index of the field carrying `key`, -1 when none does.
int fieldIndex(QLatin1String key);

// The nine command groups in the order the form shows them.
struct GroupSpec
{
    Group group;
    const char *title;
    quint8 command;
    const char *applyText;    // "Apply 0x04（应用 0x04）"
    const char *applyObjectName;

    // The packet's name in the structure tables: "SET_MAC_ADDR(0x04)".
    const char *commandLabel() const;
};
constexpr int kGroupCount = 9;
const GroupSpec &groupSpec(int index);
const GroupSpec *groupSpecFor(Group group);

// The texts the reset puts into the STS fields: 32 hexadecimal digits each.
inline constexpr char kDefaultStsKeyHex[] = "C3A5F00F96695AA5E11E2DD2B44B7887";
inline constexpr char kDefaultStsIvHex[] = "5A3C96E1B2D4F8070000000000000000";

} // namespace uwb::config
