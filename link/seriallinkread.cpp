// The serial link's reading and its one-second tick: bytes taken from the port (at once after a
// quiet spell, gathered while a stream goes on) and fed to the session; the port list, the
// ranging-frame rate and the reconnect of a lost port, checked every second.

#include "link/seriallink.h"

#include <QFileInfo>

namespace uwb {

namespace {
// A name without a folder is a device under /dev, as the serial port resolves it.
bool portPresent(const QString &name)
{
    return QFileInfo::exists(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
}
} // namespace

void SerialLink::tick()
{
    LinkEvent ports;
    ports.kind = LinkEvent::Ports;
    ports.ports = listPorts(false);
    push(std::move(ports));
    rateTick();
    reconnectTick();
}

void SerialLink::resetRate()
{
    m_session.resetRangingFrameCount();
    m_rateWindowStartMs = now();
    LinkEvent e;
    e.kind = LinkEvent::Rate;
    push(std::move(e));
}

void SerialLink::rateTick()
{
    const qint64 nowMs = now();
    const double seconds = static_cast<double>(nowMs - m_rateWindowStartMs) / 1000.0;
    const quint32 frames = m_session.takeRangingFrameCount();
    LinkEvent e;
    e.kind = LinkEvent::Rate;
    e.rate = (m_port.isOpen() && seconds > 0) ? frames / seconds : 0.0;
    push(std::move(e));
    m_rateWindowStartMs = nowMs;
}

void SerialLink::reconnectTick()
{
    if (m_reconnectName.isEmpty() || m_port.isOpen() || !m_autoReconnect || m_applying
        || !portPresent(m_reconnectName))
        return;
    // The port object still holds the name and settings it had when the line was lost.
    if (m_port.open(QIODevice::ReadWrite)) {
        const QString name = m_reconnectName;
        m_reconnectName.clear();
        m_lastReconnectFailure.clear();
        onPortOpened(name, QStringLiteral("reconnected"));
        return;
    }
    const QString error = m_port.errorString();
    m_port.clearError();
    // A device that is back but not ready yet fails every second; one line per reason.
    if (error == m_lastReconnectFailure)
        return;
    m_lastReconnectFailure = error;
    appendLogLine(QStringLiteral("[SYS] Serial reconnect failed port=%1 error=%2").arg(m_reconnectName, error));
}

void SerialLink::onReadyRead()
{
    // Bytes after a quiet spell are read at once; bytes that follow others closely (a fast
    // stream, or the rest of a burst) are gathered for kReadGatherMs.
    const qint64 now = paceNow();
    const bool quiet = m_arrivalGate.waitMs(now) == 0;
    m_arrivalGate.taken(now);
    if (m_readTimer.isActive())
        return;
    if (quiet && m_readGate.waitMs(now) == 0)
        readAndHandOver(false);
    else
        m_readTimer.start(kReadGatherMs);
}

void SerialLink::onReadTimer()
{
    readAndHandOver(true);
}

void SerialLink::readAndHandOver(bool gathered)
{
    // Handling the bytes may come back here (a slot run from inside it): such bytes are gathered
    // next, and the events of the whole read go over at its end.
    const bool outer = !m_inRead;
    m_inRead = true;
    const bool read = handleReadBytes();
    if (outer)
        m_inRead = false;
    if (read)
        ++(gathered ? m_readCounts.gathered : m_readCounts.atOnce);
    if (!outer)
        return;
    if (m_port.isOpen() && m_port.bytesAvailable() > 0 && !m_readTimer.isActive())
        m_readTimer.start(m_readGate.waitMs(paceNow()));
    scheduleHandOver(true);
}

bool SerialLink::handleReadBytes()
{
    m_readTimer.stop();
    if (!m_port.isOpen() || m_port.bytesAvailable() <= 0)
        return false;
    m_readGate.taken(paceNow());
    m_session.feed(m_port.readAll());
    return true;
}

void SerialLink::processBytes(const QByteArray &bytes)
{
    m_session.feed(bytes, true);
    flushDeferredResults();
}

} // namespace uwb
