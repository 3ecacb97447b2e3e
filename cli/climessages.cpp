#include "cli/climessages.h"

namespace uwb::cli {

QString recordingProblemText(RecordingProblem problem, const QString &detail)
{
    switch (problem) {
    case RecordingProblem::None:
        break;
    case RecordingProblem::Cancelled:
        return QStringLiteral("cancelled");
    case RecordingProblem::CannotOpen:
        return detail;
    case RecordingProblem::Empty:
        return QStringLiteral("the file is empty");
    case RecordingProblem::HeaderTooLong:
        return QStringLiteral("the first line is over 4 MiB; not a recording");
    case RecordingProblem::MissingColumns:
        return QStringLiteral("missing columns: %1").arg(detail);
    case RecordingProblem::NoRows:
        return QStringLiteral("no readable ranging rows");
    }
    return QStringLiteral("not a recording");
}

QString configFileProblemText(const config::ConfigFileRead &read)
{
    using Problem = config::ConfigFileRead::Problem;
    switch (read.problem) {
    case Problem::None:
        break;
    case Problem::NotJson:
        return QStringLiteral("not a JSON object: %1").arg(read.parseError);
    case Problem::Empty:
        return QStringLiteral("no settings in the file");
    case Problem::InvalidFields:
        return QStringLiteral("invalid fields, nothing applied: %1").arg(read.invalid.join(QStringLiteral("; ")));
    }
    return QStringLiteral("not a configuration file");
}

} // namespace uwb::cli
