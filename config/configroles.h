#pragma once

// Which fields a module of each role may change, and what a disabled field says about it.
// Roles: 0 responder (anchor), 1 initiator (tag), anything else unknown.

namespace uwb::config {

enum class RoleRule {
    None,              // not touched by the role (carries nothing the user sees)
    Always,            // editable for every role
    ReadonlyProtocol,  // reported by the module, never written
    BuildTimeRole,     // the role itself
    Calibration,       // factory calibration, shown read-only
    PreambleIndex,     // written by an anchor only; its row label names the state
    InitOnly,
    RespMac,
    Frequency,
    RetryBackoff,
    DstwrDelay,
    Antenna,
    AntennaIo,
    RespOnly,          // azimuth table and its count
    RespOnlyEditable,  // elevation table and its count
    KnownRole,         // STS parameters
    FilterCoeff,
};

// Enabled state and tooltip of a field for a role; a null tooltip keeps the tooltip the field
// got at build (the frequency box keeps its current one).
struct RoleState
{
    bool enabled = true;
    const char *tooltip = nullptr;
};

RoleState roleState(RoleRule rule, int role);

// Row label of nPreambleIndex for a role.
const char *preambleIndexRowLabel(int role);

} // namespace uwb::config
