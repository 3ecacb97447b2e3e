/*
 * Decides, from a field's rule and a module's role, whether the field is enabled and which tooltip
 * it shows. roleState has rowOf build the rule's three states and picks one by role; a role other
 * than 0 or 1 takes the unknown column. The tooltips point to string literals, so a returned state
 * stays valid after its row is gone.
 */
#include "config/configroles.h"

namespace uwb::config {
namespace {

const char *const kReadonlyProtocol = "Readonly in new protocol（新协议下只读）";
const char *const kUnknown = "Role unknown（角色未知）";
const char *const kOnlyResp = "Only effective on RESP（仅基站生效）";
const char *const kEditableResp = "Editable on RESP（基站可编辑）";

// rowOf fills this by position, so the members must stay in the order RESP, INIT, unknown.
struct RoleRow
{
    RoleState resp;
    RoleState init;
    RoleState unknown;
};

RoleRow rowOf(RoleRule rule)
{
    switch (rule) {
    case RoleRule::None:
    case RoleRule::Always:
        // A lone {true} leaves the tooltip at its null default.
        return {{true}, {true}, {true}};
    case RoleRule::ReadonlyProtocol:
        return {{false, kReadonlyProtocol}, {false, kReadonlyProtocol}, {false, kReadonlyProtocol}};
    case RoleRule::BuildTimeRole: {
        const RoleState s{false, "Role is build-time controlled（角色由固件编译时决定）"};
        return {s, s, s};
    }
    case RoleRule::Calibration: {
        const RoleState s{false, "Calibration readonly（校准项只读）"};
        return {s, s, s};
    }
    case RoleRule::PreambleIndex:
        // An unknown role gets the INIT text here, while the other rules that depend on the role
        // answer with kUnknown.
        return {{true, "Only editable on RESP（仅基站可编辑）"},
                {false, "Readonly on INIT（标签侧只读）"},
                {false, "Readonly on INIT（标签侧只读）"}};
    case RoleRule::InitOnly:
        return {{false, "Only effective on INIT（仅标签生效）"}, {true}, {false, kUnknown}};
    case RoleRule::RespMac:
        return {{true}, {false, kOnlyResp}, {false, kUnknown}};
    case RoleRule::Frequency:
        return {{true, kEditableResp}, {true}, {false, kUnknown}};
    case RoleRule::RetryBackoff:
        return {{false, "Saved on RESP but not effective（基站侧保存但不生效）"}, {true}, {false, kUnknown}};
    case RoleRule::DstwrDelay:
        return {{true, "Effective on RESP and mirrored on INIT（基站生效，标签同步保存）"}, {true}, {false, kUnknown}};
    case RoleRule::Antenna:
        return {{true, kEditableResp}, {true, "Editable on INIT（标签可编辑）"}, {false, kUnknown}};
    case RoleRule::AntennaIo:
        return {{true, "Editable on RESP（基站可编辑，仅支持 4 或 7）"},
                {true, "Editable on INIT（标签可编辑，仅支持 4 或 7）"},
                {false, kUnknown}};
    case RoleRule::RespOnly:
        return {{true}, {false, kOnlyResp}, {false, kUnknown}};
    case RoleRule::RespOnlyEditable:
        return {{true, kEditableResp}, {false, kOnlyResp}, {false, kUnknown}};
    case RoleRule::KnownRole:
        return {{true}, {true}, {false, kUnknown}};
    case RoleRule::FilterCoeff:
        return {{true, "RESP only, 0..1000 => 0.000..1.000（仅基站可配）"}, {false, kOnlyResp}, {false, kUnknown}};
    }
    // Reached only by a value that matches no enumerator. The switch has no default, so compiler
    // warnings can point out a new rule without a case.
    return {{true}, {true}, {true}};
}

} // namespace

RoleState roleState(RoleRule rule, int role)
{
    const RoleRow row = rowOf(rule);
    if (role == 0)
        return row.resp;
    if (role == 1)
        return row.init;
    return row.unknown;
}

const char *preambleIndexRowLabel(int role)
{
    // Agrees with RoleRule::PreambleIndex: only role 0 may edit, so -1 reads as read-only as well.
    return role == 0 ? "[Editable（可编辑）] nPreambleIndex（前导码索引）" : "[Readonly（只读）] nPreambleIndex（前导码索引）";
}

} // namespace uwb::config
