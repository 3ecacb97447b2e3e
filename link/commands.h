#pragma once

// Command codes of the module's serial protocol. Kept in one place so no other file spells a code.

#include <QtGlobal>

namespace uwb {
namespace cmd {

// Tool to module.
constexpr quint8 GetConfig = 0x02;
constexpr quint8 SetMacAddr = 0x04;
constexpr quint8 SetTargetList = 0x05;
constexpr quint8 SetRangingParam = 0x06;
constexpr quint8 SetAoaLut = 0x07;
constexpr quint8 SetStsKeyIv = 0x08;
constexpr quint8 GetEui = 0x09;
constexpr quint8 SetFilterCoeff = 0x0A;
constexpr quint8 GetEleLut = 0x0B;
constexpr quint8 SetEleLut = 0x0C;
constexpr quint8 SetStsParam = 0x0D;
constexpr quint8 SetAntennaParam = 0x0E;

// Module to tool.
constexpr quint8 Ranging = 0x01;
constexpr quint8 RangingExt = 0x81;
constexpr quint8 GetBasicRsp = 0x82;
constexpr quint8 SetRsp = 0x83;
constexpr quint8 GetExtRsp = 0x84;
constexpr quint8 GetEuiRsp = 0x89;
constexpr quint8 GetEleLutRsp = 0x8B;
constexpr quint8 Debug = 0xFF;

} // namespace cmd

// Structure name of a frame whose command the module is not known to send. The names, minimum
// lengths and fields of the known ones are in the structure tables (link/layouts.h).
constexpr const char *kUnknownStructName = "UnknownFrame";

} // namespace uwb
