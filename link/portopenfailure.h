#pragma once

// Why a serial port did not open, in words that say what to do. The port's own texts mislead:
// a port another program holds reads "Permission error while locking the device" (as if access
// were missing) and a plain file given as port reads "Inappropriate ioctl for device".

#include <QSerialPort>
#include <QString>

namespace uwb {

struct PortHolder
{
    qint64 pid = 0;   // 0: none found
    QString program;  // its command name, as /proc tells it
};

// A process other than this one with the device open, or the live process a lock file names.
// Looks at /proc and the lock folders only; opens nothing that could block.
PortHolder findPortHolder(const QString &devicePath);

// The reason, for "cannot open PORT: REASON" and the serial page's "Open failed: REASON":
// "no such device", "not a serial port (a regular file)", "in use by minicom (pid 4242)",
// "in use by another program", or the port's own text when none of these is the cause.
QString portOpenFailureText(const QString &portName, QSerialPort::SerialPortError error, const QString &systemText);

} // namespace uwb
