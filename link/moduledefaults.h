#pragma once

// The module's timings and the link's defaults, for the window, the command line and the tests
// alike: each is written here and nowhere else.

#include <QString>

namespace uwb {

// The port's speed unless the user chose another; 8 data bits, no parity, one stop bit besides.
constexpr int kDefaultBaud = 460800;

// The module answers a configuration read within this (and the elevation table that follows the
// pairing within as long again), and each SET packet within kSetTimeoutMs.
constexpr int kReadTimeoutMs = 1000;
constexpr int kSetTimeoutMs = 3000;

// Between the packets of a full apply: the module needs the pause between writes.
constexpr int kApplyPauseMs = 300;

// The serial page's receive view keeps this many newest lines; the log file keeps everything.
constexpr int kReceiveViewMaxLines = 50000;

// What a time-out is called, wherever it is reported.
inline QString readTimeoutText()
{
    return QStringLiteral("Read config timeout (1s no response)");
}

inline QString setTimeoutText()
{
    return QStringLiteral("Set config timeout (3s no response)");
}

} // namespace uwb
