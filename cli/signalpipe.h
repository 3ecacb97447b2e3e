#pragma once

// SIGINT and SIGTERM as a Qt signal: the handler only writes a byte into a socket pair, and a
// socket notifier on the event loop reads it.

#include <QObject>

class QSocketNotifier;

namespace uwb::cli {

class SignalPipe : public QObject
{
    Q_OBJECT

public:
    explicit SignalPipe(QObject *parent = nullptr);
    ~SignalPipe() override;

    // Installs the handlers; false when that failed (then only --seconds ends a recording).
    bool install();

signals:
    void interrupted();

private slots:
    void onActivated();

private:
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace uwb::cli
