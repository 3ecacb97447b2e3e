/*
 * Carries SIGINT and SIGTERM from the handler to the event loop, where interrupted() is emitted.
 * The handler can reach only the global g_signalFd, so one installed SignalPipe at a time is
 * served.
 */
#include "cli/signalpipe.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace uwb::cli {
namespace {

int g_signalFd = -1;

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here.
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd, &byte, 1);
}

} // namespace

SignalPipe::SignalPipe(QObject *parent)
    : QObject(parent)
{
}

SignalPipe::~SignalPipe()
{
    // Default handling is restored first, so that the handler is not left writing to a closed
    // descriptor.
    if (m_installed) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        g_signalFd = -1;
    }
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool SignalPipe::install()
{
    if (m_installed)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
        return false;
    // Set before sigaction, as a signal may arrive as soon as the handler is in place.
    g_signalFd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalPipe::onActivated);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    m_installed = ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
    return m_installed;
}

void SignalPipe::onActivated()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_fds[1], &byte, 1);
    emit interrupted();
}

} // namespace uwb::cli
