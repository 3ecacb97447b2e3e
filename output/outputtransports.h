#pragma once

// Where SampleOutput::create gets the MQTT and UDP transports. Programs that link them (the
// command line, tests, benchmarks: the kavrelo_output library) have them registered before
// main. The window links only the QtCore side of the outputs: its transports, with Qt Network,
// libmosquitto and TLS behind them, are a module loaded when the first output is made, so
// none of those libraries is loaded at start-up.

#include "output/outputstate.h"
#include "output/outputurl.h"

#include <QString>

#include <memory>

namespace uwb {

class SampleOutput;

using OutputTransportFactory = SampleOutput *(*)(const OutputSettings &settings, const OutputTarget &target);

// The transports linked into the program; from then on no module is loaded.
void setLinkedOutputTransports(OutputTransportFactory factory);

// The module's file: "kavrelo-outputs.so" in the program's library folder, found from the
// program's own folder (installed or in its build folder alike).
QString outputModuleFile();
// Another module file (a test's); an empty path restores the default.
void setOutputModuleFile(const QString &path);

// An output of the target's kind, made by the linked transports or else the module (loaded
// on first use); null with the reason when neither is at hand.
std::unique_ptr<SampleOutput> makeOutputTransport(const OutputSettings &settings, const OutputTarget &target,
                                                  QString *error);

} // namespace uwb

// The one symbol the module exports for the program: an output of the target's kind.
extern "C" {
using KavreloMakeOutputFunction = uwb::SampleOutput *(*)(const uwb::OutputSettings &, const uwb::OutputTarget &);
}
#define KAVRELO_MAKE_OUTPUT_SYMBOL "kavrelo_make_output"
