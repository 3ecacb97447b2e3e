// kavrelo-module-sim: behaves like the UWB module on a pseudo-terminal, so the tool (or a test
// or load harness) can be run without hardware. The first stdout line is the terminal's path
// (with --network, one line "path role mac" per module); the last stderr lines are the summary
// of what was sent.

#include "tools/simengine.h"
#include "tools/simoptions.h"
#include "tools/simpty.h"

#include "cli/signalpipe.h"

#include "kavreloversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrelo-module-sim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(uwb::kKavreloVersion));

    QCommandLineParser parser;
    sim::addSimOptions(parser);
    sim::SimOptions options;
    QString error;
    switch (sim::parseSimOptions(parser, QCoreApplication::arguments(), options, &error)) {
    case sim::ParseOutcome::Help:
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    case sim::ParseOutcome::Version:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    case sim::ParseOutcome::Error:
        std::fprintf(stderr, "kavrelo-module-sim: %s\n", qPrintable(error));
        return 2;
    case sim::ParseOutcome::Run:
        break;
    }

    const QString note = sim::lineLimitNote(options);
    if (!note.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(note));

    const QVector<sim::NetworkModule> network = sim::networkModules(options);
    const int terminals = options.networkTags > 0 ? int(network.size()) : 1;
    std::vector<std::unique_ptr<sim::PtyMaster>> ptys;
    QVector<sim::PtyMaster *> ptyList;
    for (int i = 0; i < terminals; ++i) {
        ptys.push_back(std::make_unique<sim::PtyMaster>());
        ptyList.append(ptys.back().get());
        if (!ptys.back()->open(&error)) {
            std::fprintf(stderr, "kavrelo-module-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    // All paths at once, so a reader of the first line can open its terminal straight away.
    for (int i = 0; i < terminals; ++i) {
        const QString path = ptyList.at(i)->slavePath();
        std::printf("%s\n", qPrintable(options.networkTags > 0 ? sim::networkLine(path, network.at(i)) : path));
    }
    std::fflush(stdout);

    std::unique_ptr<sim::ModuleSimulator> made = options.networkTags > 0
        ? std::make_unique<sim::ModuleSimulator>(options, ptyList)
        : std::make_unique<sim::ModuleSimulator>(options, *ptyList.front());
    sim::ModuleSimulator &simulator = *made;
    // SIGTERM and SIGINT end the run; a harness that stops reading stdout after the first line
    // must not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    uwb::cli::SignalPipe signalPipe;
    if (!signalPipe.install())
        std::fprintf(stderr, "kavrelo-module-sim: signals not caught; use --duration to stop\n");
    QObject::connect(&signalPipe, &uwb::cli::SignalPipe::interrupted, &simulator, &sim::ModuleSimulator::stop);
    QObject::connect(&simulator, &sim::ModuleSimulator::finished, &app, &QCoreApplication::exit);
    simulator.start();
    return app.exec();
}
