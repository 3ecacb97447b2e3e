#pragma once

// Time stamps of log lines, formatted once per second and patched per millisecond: the
// receive path writes several lines per frame and must not run a full local-time
// conversion for each of them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace uwb {

class LogTimeStamp
{
public:
    // Moves the stamp to `msecsSinceEpoch` (local time zone).
    void set(qint64 msecsSinceEpoch);

    qint64 msecs() const { return m_msecs; }
    const QString &dateTimeText() const { return m_dateTime; } // yyyy-MM-dd HH:mm:ss.zzz
    const QByteArray &dateTimeLatin1() const { return m_dateTimeLatin1; } // the same, for the log file
    const QString &timeText() const { return m_time; }         // HH:mm:ss.zzz
    const QString &dayTag() const { return m_dayTag; }         // yyyyMMdd

private:
    void patchMillis(int millis);

    qint64 m_msecs = -1;
    qint64 m_secondStart = -1;
    bool m_valid = false;
    QString m_dateTime;
    QByteArray m_dateTimeLatin1;
    QString m_time;
    QString m_dayTag;
};

} // namespace uwb
