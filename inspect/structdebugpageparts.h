#pragma once

// What the struct debug page's widget building and its controller share.

namespace uwb::inspect {

// The list property naming the structure a list holds ("__all__" for "全部").
inline constexpr const char *kStructTypeProperty = "structType";
// The frame header before any frame is shown.
inline constexpr const char *kWaitingText = "等待接收结构体";

} // namespace uwb::inspect
