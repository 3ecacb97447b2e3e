// stats: ranging statistics of a recording, as CSV or JSON.

#include "cli/clicommands.h"

namespace uwb::cli {

int runStats(const CliRequest &request, const CliOutput &io)
{
    io.message(QStringLiteral("stats: not available for %1").arg(request.file));
    return ExitCannotOpen;
}

} // namespace uwb::cli
