#include "link/portpermission.h"

#include <QFileInfo>

#include <unistd.h>

namespace uwb {

QString serialDevicePath(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

QString portPermissionHint(const QString &portName)
{
    const QString path = serialDevicePath(portName);
    const QFileInfo device(path);
    if (!device.exists())
        return {};
    // The kernel's own check for this process, with the groups it has now: membership granted
    // since the last log-in does not count yet, which is why the hint asks for a new log-in.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return {};
    QString group = device.group();
    if (group.isEmpty())
        group = QString::number(device.groupId());
    const QFile::Permissions groupReadWrite = QFile::ReadGroup | QFile::WriteGroup;
    return portPermissionHintText(path, group, (device.permissions() & groupReadWrite) == groupReadWrite);
}

QString portPermissionHintText(const QString &devicePath, const QString &group, bool groupMayReadWrite)
{
    if (groupMayReadWrite)
        return QStringLiteral("[SYS] No permission for %1: it belongs to group %2. Add your user to that group "
                              "(sudo usermod -aG %2 $USER), then log out and log in again.")
            .arg(devicePath, group);
    return QStringLiteral("[SYS] No permission for %1: not even its group %2 may read and write it. Ask the "
                          "administrator of this machine for read and write access to it.")
        .arg(devicePath, group);
}

} // namespace uwb
