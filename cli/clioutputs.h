#pragma once

// The --to outputs of stream and record, and the feeding of their hub.

#include <QString>

namespace uwb {
class OutputSet;
}

namespace uwb::cli {

struct CliOutput;
struct CliRequest;

// Makes and starts the --to outputs and waits for their first attempt. ExitOk once at least
// one is reached (the others are named and keep trying); otherwise every reason is told and the
// exit code returned. From then on, tells on standard error when an output is lost and when it
// is back. The MQTT password comes from KAVRELO_MQTT_PASSWORD, never the command line.
int startCliOutputs(const CliRequest &request, const CliOutput &io, OutputSet &outputs);

} // namespace uwb::cli
