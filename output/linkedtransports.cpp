// The transports linked into the program itself (kavrelo_output): registered before main, so
// every program linking the library makes its outputs without loading the module.
#include "output/outputtransports.h"

extern "C" uwb::SampleOutput *kavrelo_make_output(const uwb::OutputSettings &settings,
                                                  const uwb::OutputTarget &target);

namespace {
const bool registered = (uwb::setLinkedOutputTransports(&kavrelo_make_output), true);
} // namespace

// Named on the link line of every program using the library, which keeps this file (and the
// registration above) in it although nothing else refers to it.
extern "C" const bool kavrelo_linked_output_transports = registered;
