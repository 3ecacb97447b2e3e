#include "link/logtimestamp.h"

#include <QDateTime>

namespace uwb {

namespace {
qint64 floorToSecond(qint64 ms)
{
    qint64 s = ms / 1000;
    if (ms % 1000 < 0)
        --s;
    return s * 1000;
}
} // namespace

void LogTimeStamp::set(qint64 msecsSinceEpoch)
{
    if (m_valid && msecsSinceEpoch == m_msecs)
        return;
    const qint64 second = floorToSecond(msecsSinceEpoch);
    if (!m_valid || second != m_secondStart) {
        // Zone offsets are whole seconds, so everything but the milliseconds stays valid
        // for the whole second.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second);
        m_dateTime = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        m_dateTimeLatin1 = m_dateTime.toLatin1();
        m_time = local.toString(QStringLiteral("HH:mm:ss.zzz"));
        m_dayTag = local.toString(QStringLiteral("yyyyMMdd"));
        m_secondStart = second;
        m_valid = true;
    }
    m_msecs = msecsSinceEpoch;
    patchMillis(static_cast<int>(msecsSinceEpoch - second));
}

void LogTimeStamp::patchMillis(int millis)
{
    const QChar digits[3] = {QChar(u'0' + millis / 100), QChar(u'0' + (millis / 10) % 10),
                             QChar(u'0' + millis % 10)};
    // Both texts end in ".zzz"; a local time outside the formattable range gives
    // empty texts, which are left alone.
    for (QString *text : {&m_dateTime, &m_time}) {
        const qsizetype n = text->size();
        if (n < 4)
            continue;
        for (int i = 0; i < 3; ++i)
            (*text)[n - 3 + i] = digits[i];
    }
    const qsizetype n = m_dateTimeLatin1.size();
    if (n >= 4) {
        char *bytes = m_dateTimeLatin1.data();
        for (int i = 0; i < 3; ++i)
            bytes[n - 3 + i] = char(digits[i].unicode());
    }
}

} // namespace uwb
