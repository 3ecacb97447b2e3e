// The serial page's automatic reconnection after a port went away.
#include "link/serialconfigpagecontroller.h"

#include <QCheckBox>
#include <QFileInfo>

namespace {
// A name without a folder is a device under /dev, as the serial port resolves it.
bool portPresent(const QString &name)
{
    return QFileInfo::exists(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
}
} // namespace

void SerialConfigPageController::setAutoReconnectCheckBox(QCheckBox *autoReconnect)
{
    m_autoReconnect = autoReconnect;
    if (m_autoReconnect)
        m_autoReconnect->setChecked(false);
}

void SerialConfigPageController::reconnectTick()
{
    if (m_reconnectName.isEmpty() || m_port.isOpen() || !m_autoReconnect || !m_autoReconnect->isChecked()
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
