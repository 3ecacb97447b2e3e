#pragma once

// The file form of a ranging sample: the columns of a position recording, in file order. The
// recorder writes exactly these; the playback loader finds its columns by these names (in any
// order, in any letter case). Both sides depend on link/ already, so neither reaches into the other.

namespace uwb {

enum RecordColumn : int {
    RecordTimestamp,          // local date and time "yyyy-MM-dd HH:mm:ss.zzz"
    RecordTimestampMs,        // ms since the epoch
    RecordCmd,                // 0X01
    RecordDeviceType,
    RecordMyMac,              // 0X00A1
    RecordPeerMac,
    RecordPreambleIndex,
    RecordDistanceCm,
    RecordDistanceM,          // 3 decimals
    RecordRespAzimuthX100,
    RecordRespAzimuthDeg,
    RecordRespElevationX100,
    RecordRespElevationDeg,
    RecordInitAzimuthX100,
    RecordInitAzimuthDeg,
    RecordInitElevationX100,
    RecordInitElevationDeg,
    RecordRssiX100,
    RecordFrameCount,
    RecordErrorCode,          // 0X0000
    RecordCrcOk,              // 1 or 0
    RecordColumnCount
};

inline constexpr const char *kRecordColumnNames[RecordColumnCount] = {
    "timestamp",           "timestamp_ms",      "cmd",
    "device_type",         "my_mac",            "peer_mac",
    "preamble_index",      "distance_cm",       "distance_m",
    "resp_azimuth_x100",   "resp_azimuth_deg",  "resp_elevation_x100",
    "resp_elevation_deg",  "init_azimuth_x100", "init_azimuth_deg",
    "init_elevation_x100", "init_elevation_deg", "rssi_x100",
    "frame_count",         "error_code",        "crc_ok",
};

// The four angles (Resp azimuth, Resp elevation, Init azimuth, Init elevation): hundredths and degrees.
struct AngleColumns {
    RecordColumn x100;
    RecordColumn deg;
};
inline constexpr AngleColumns kRecordAngleColumns[4] = {
    {RecordRespAzimuthX100, RecordRespAzimuthDeg},
    {RecordRespElevationX100, RecordRespElevationDeg},
    {RecordInitAzimuthX100, RecordInitAzimuthDeg},
    {RecordInitElevationX100, RecordInitElevationDeg},
};

} // namespace uwb
