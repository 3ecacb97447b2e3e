#pragma once

// A uwb::SerialLink on a thread of its own, so that a busy or stalled caller thread never holds
// up reading the port, the log file or the sample sink.
//
//     uwb::SerialLinkThread thread(std::make_unique<uwb::SerialLink>(logDir));
//     thread.link()->setSampleSink(...);            // set-up: before start()
//     QObject::connect(thread.link(), &uwb::SerialLink::batchReady, receiver, &Receiver::take);
//     thread.start();
//     thread.call([&] { opened = thread.link()->open(settings); });   // runs on the link's thread
//     ... receiver: for (uwb::LinkEvent &e : thread.link()->takeEvents()) ...
//
// call() waits for the link's thread to run the function: for set-up and tests. A thread that
// must never wait (the GUI) uses post(): a single write may take the port's write time-out. The
// pauses of a full apply are timers, not waits. Before start() and after stop() both run the
// function at once on the caller's thread. The destructor stops the thread: the port is closed and the link deleted on it.

#include <QThread>

#include <functional>
#include <memory>

namespace uwb {

class SerialLink;

class SerialLinkThread
{
public:
    explicit SerialLinkThread(std::unique_ptr<SerialLink> link);
    ~SerialLinkThread();
    SerialLinkThread(const SerialLinkThread &) = delete;
    SerialLinkThread &operator=(const SerialLinkThread &) = delete;

    SerialLink *link() const { return m_link; }
    void start();
    // Closes the port and ends the thread; the link is gone afterwards (link() is null).
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }
    // Runs `function` on the link's thread and returns once it ran.
    void call(const std::function<void()> &function);
    // Queues `function` for the link's thread and returns at once; queued functions run in the
    // order they were posted, also relative to call(). Dropped if the link goes away first.
    void post(std::function<void()> function);

private:
    SerialLink *m_link;
    QThread m_thread;
};

} // namespace uwb
