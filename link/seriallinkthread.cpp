/*
 * Puts a link on its own thread and runs functions there, waited for by call() or queued by
 * post(). The raw pointer owns the link until stop() clears it: a started link is deleted through
 * the thread's finished signal, an unstarted one by stop() itself.
 */
#include "link/seriallinkthread.h"

#include "link/seriallink.h"

namespace uwb {

SerialLinkThread::SerialLinkThread(std::unique_ptr<SerialLink> link)
    : m_link(link.release())
{
    m_thread.setObjectName(QStringLiteral("serial link"));
}

SerialLinkThread::~SerialLinkThread()
{
    stop();
}

void SerialLinkThread::start()
{
    if (!m_link || m_thread.isRunning())
        return;
    m_link->moveToThread(&m_thread);
    // Deleted on its own thread once the thread's loop has ended, so its port and timers go
    // where they were made.
    QObject::connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    m_thread.start();
}

void SerialLinkThread::stop()
{
    if (!m_link)
        return;
    if (m_thread.isRunning()) {
        // Waited for, so the port is closed on the link's thread before quit() ends its loop.
        call([link = m_link] { link->shutdown(); });
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_link;
    }
    m_link = nullptr;
}

void SerialLinkThread::call(const std::function<void()> &function)
{
    // From the link's own thread a blocking call would wait for itself, so the function runs
    // directly there.
    if (m_link && m_thread.isRunning() && QThread::currentThread() != &m_thread)
        QMetaObject::invokeMethod(m_link, function, Qt::BlockingQueuedConnection);
    else
        function();
}

void SerialLinkThread::post(std::function<void()> function)
{
    if (m_link && m_thread.isRunning() && QThread::currentThread() != &m_thread)
        QMetaObject::invokeMethod(m_link, std::move(function), Qt::QueuedConnection);
    else
        function();
}

} // namespace uwb
