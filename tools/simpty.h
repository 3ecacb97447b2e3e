#pragma once

// The master end of a pseudo-terminal, non-blocking. The slave end is configured raw once and
// closed again, so the master can tell whether a program holds the slave open (no hang-up).

#include <QByteArray>
#include <QString>

namespace sim {

class PtyMaster
{
public:
    PtyMaster() = default;
    ~PtyMaster();
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    bool open(QString *error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString slavePath() const { return m_slavePath; }

    // A program has the slave end open.
    bool peerConnected() const;
    // Bytes accepted (0 when the terminal's buffer is full), or -1 on a hard error.
    qint64 write(const char *data, qint64 size, QString *error);
    // Appends whatever is waiting; -1 on a hard error. Nothing is read while nobody is connected.
    qint64 readAvailable(QByteArray &into, QString *error);

private:
    int m_fd = -1;
    QString m_slavePath;
};

} // namespace sim
