// What the session makes of the bytes, as the link keeps it: log lines written to the daily log
// and queued for the display, frames for inspection and samples, each stamped when it was made.

#include "link/seriallink.h"

#include "link/logtimestamp.h"
#include "link/samplehub.h"

#include <algorithm>

namespace uwb {

void SerialLink::appendLogLine(const QString &text)
{
    m_stamp->set(now());
    // "[HH:mm:ss.zzz] text" in one allocation.
    const QString &time = m_stamp->timeText();
    QString line(time.size() + 3 + text.size(), Qt::Uninitialized);
    QChar *c = line.data();
    *c++ = QLatin1Char('[');
    c = std::copy(time.cbegin(), time.cend(), c);
    *c++ = QLatin1Char(']');
    *c++ = QLatin1Char(' ');
    std::copy(text.cbegin(), text.cend(), c);
    if (m_logFileWanted)
        m_logFile->write(*m_stamp, line);
    pushSimple(LinkEvent::Line, false, line);
    if (m_logFile->hasNotices())
        showLogNotices();
}

void SerialLink::writeLogFile(const QString &text)
{
    m_stamp->set(now());
    if (m_logFileWanted)
        m_logFile->write(*m_stamp, text);
    if (m_logFile->hasNotices())
        showLogNotices();
}

void SerialLink::showLogNotices()
{
    // A notice is itself a log line; one that cannot be written gives no second notice.
    if (m_showingLogNotices)
        return;
    m_showingLogNotices = true;
    while (m_logFile->hasNotices()) {
        for (const QString &notice : m_logFile->takeNotices())
            appendLogLine(notice);
    }
    m_showingLogNotices = false;
}

void SerialLink::beginLogBatch()
{
    m_logFile->beginBatch();
}

void SerialLink::endLogBatch()
{
    m_logFile->endBatch();
    if (m_logFile->hasNotices())
        showLogNotices();
    // The end of a read's handling: its configuration results follow everything else of it.
    flushDeferredResults();
}

bool SerialLink::wantsInspection() const
{
    return m_inspectionWanted;
}

void SerialLink::frameInspected(const QVariantMap &)
{
    // Not called: every frame is taken whole below.
}

bool SerialLink::takeFrameForInspection(const InspectableFrame &frame)
{
    LinkEvent e;
    e.kind = LinkEvent::Frame;
    e.frame = frame;
    e.frame.module = m_hubModule;
    push(std::move(e));
    return true;
}

void SerialLink::rangingSampleParsed(const RangingSample &s)
{
    if (m_sampleSink)
        m_sampleSink(s, m_stamp->msecs());
    if (m_hub) {
        m_hub->publish(m_hubModule, s, m_stamp->msecs());
        // Handed over with the events; a read's samples at its end.
        if (!m_samplesWaiting) {
            m_samplesWaiting = true;
            if (!m_inRead && !m_handOverTimer.isActive())
                scheduleHandOver(false);
        }
        return;
    }
    LinkEvent e;
    e.kind = LinkEvent::Sample;
    e.sample = s;
    push(std::move(e));
}

} // namespace uwb
