// kavrelo-module-sim: behaves like the UWB module on a pseudo-terminal, so the tool (or a test
// or load harness) can be run without hardware. The first stdout line is the terminal's path;
// the last stderr line is the summary of what was sent.

#include "tools/simengine.h"
#include "tools/simoptions.h"
#include "tools/simpty.h"

#include "kavreloversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFd = -1;

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte.
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd, &byte, 1);
}

// Turns SIGTERM and SIGINT into a queued call of ModuleSimulator::stop().
class SignalBridge : public QObject
{
    Q_OBJECT

public:
    explicit SignalBridge(QObject *parent = nullptr) : QObject(parent) {}

    bool install()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
            return false;
        g_signalFd = m_fds[0];
        m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::onActivated);
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // A harness that stops reading stdout after the first line must not kill the run.
        ::signal(SIGPIPE, SIG_IGN);
        return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
    }

signals:
    void signalled();

private slots:
    void onActivated()
    {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_fds[1], &byte, 1);
        emit signalled();
    }

private:
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace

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

    sim::PtyMaster pty;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "kavrelo-module-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);

    sim::ModuleSimulator simulator(options, pty);
    SignalBridge signalBridge;
    if (!signalBridge.install())
        std::fprintf(stderr, "kavrelo-module-sim: signals not caught; use --duration to stop\n");
    QObject::connect(&signalBridge, &SignalBridge::signalled, &simulator, &sim::ModuleSimulator::stop);
    QObject::connect(&simulator, &sim::ModuleSimulator::finished, &app, &QCoreApplication::exit);
    simulator.start();
    return app.exec();
}

#include "simmain.moc"
