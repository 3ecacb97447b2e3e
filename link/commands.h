#pragma once

// Command codes of the module's serial protocol and the structure names under which
// received frames are presented. Kept in one place so no other file spells a code.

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

// Minimum whole-frame lengths of the module's frames (header through CRC).
namespace minlen {
constexpr int Ranging = 40;
constexpr int RangingExt = 140;
constexpr int GetBasicRsp = 148;
constexpr int SetRsp = 12;
constexpr int GetExtRsp = 244;
constexpr int GetEuiRsp = 16;
constexpr int GetEleLutRsp = 184;
constexpr int Debug = 44;
} // namespace minlen

// Structure names of received frames.
namespace structname {
constexpr const char *Ranging = "UwbTxFrame_Typedef";
constexpr const char *RangingExt = "UwbTxFrameExt_Typedef";
constexpr const char *GetBasicRsp = "UwbGetMsgRspBasic_Typedef";
constexpr const char *SetRsp = "UwbConfigResponse_t";
constexpr const char *GetExtRsp = "UwbGetMsgRspExt_Typedef";
constexpr const char *GetEuiRsp = "UwbGetEuiRsp_Typedef";
constexpr const char *GetEleLutRsp = "UwbGetEleLutRsp_Typedef";
constexpr const char *Debug = "UwbDebugMsg_Typedef";
constexpr const char *Unknown = "UnknownFrame";
} // namespace structname

// Structure name for a received command code; "UnknownFrame" for codes the module never sends.
const char *structNameForCommand(quint8 command);
// Minimum frame length of a received command code; 0 when the code is unknown.
int minimumLengthForCommand(quint8 command);

} // namespace uwb
