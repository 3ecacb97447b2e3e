// The statistics of a long recording, as `kavrelo-cli stats` works them out: time per row and
// peak resident memory. The recording is generated (five pairs, noise, rows the sample rule
// leaves out) unless one is given.
// Usage: bench_stats [--rows N] [--seed S] [--file PATH] [--write PATH]
//   --write PATH  only writes the generated recording there (for /usr/bin/time -v kavrelo-cli stats)
#include "e2esupport.h"
#include "cli/recordingstats.h"
#include "../tests/support/statsrecording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeRecording(const QString &path, qint64 rows, quint64 seed)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && testrecording::StatsRecording(seed).write(file, rows) && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"rows", "Rows of the generated recording.", "N", "8000000"},
                       {"seed", "Seed of the generated recording.", "S", "1"},
                       {"file", "An existing recording instead.", "PATH"},
                       {"write", "Only write the generated recording.", "PATH"}});
    parser.process(app);
    const qint64 rows = parser.value("rows").toLongLong();
    const quint64 seed = parser.value("seed").toULongLong();
    if (parser.isSet("write"))
        return writeRecording(parser.value("write"), rows, seed) ? 0 : 1;

    QTemporaryDir dir;
    QString path = parser.value("file");
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("stats.csv"));
        if (!writeRecording(path, rows, seed)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const double residentBefore = bench::peakResidentMiB();
    QElapsedTimer clock;
    clock.start();
    const uwb::RecordingStats stats = uwb::statsFromRecording(path);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!stats.ok) {
        std::fprintf(stderr, "stats FAILED: %s\n", qPrintable(stats.errorText));
        return 1;
    }
    const qint64 read = stats.loadedRows + stats.skippedRows;
    std::printf("stats: %lld rows (%lld counted, %lld rows of figures) in %.2f s, %.0f ns per row\n",
                static_cast<long long>(read), static_cast<long long>(stats.countedSamples),
                static_cast<long long>(stats.rows.size()), seconds, seconds * 1e9 / double(read));
    std::printf("stats: peak resident %.1f MiB (%.1f MiB before the figures)\n", bench::peakResidentMiB(), residentBefore);
    return 0;
}
