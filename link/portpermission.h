#pragma once

// Why a serial device may not be opened and how to fix it: on Linux a user outside the
// group that owns the device (usually "dialout") may not open it.

#include <QString>

namespace uwb {

// The device file a port name stands for: "ttyUSB0" means "/dev/ttyUSB0".
QString serialDevicePath(const QString &portName);

// The receive-view line for a port the user has no read and write access to, formed from
// the device file's group and permissions; empty when the device is missing or the user
// may open it (then permissions are not what failed).
QString portPermissionHint(const QString &portName);

// The line itself, for a device owned by `group`. `groupMayReadWrite`: joining the group
// would give access (otherwise only whoever administers the machine can grant it).
QString portPermissionHintText(const QString &devicePath, const QString &group, bool groupMayReadWrite);

} // namespace uwb
