#pragma once

// What the serial page lists: the system's serial ports with a tooltip each, and a cheap
// fingerprint of the set of serial devices that tells the one-second refresh when a full scan
// (which reads every tty's attributes from sysfs) can be skipped.

#include <QByteArray>
#include <QList>
#include <QString>

namespace uwb {

struct ListedPort
{
    QString name;
    QString toolTip;
};

// The port list item's tooltip: one line for each of description, manufacturer, serial number
// and USB vendor:product id that the system reports; empty when it reports none.
QString portToolTip(const QString &description, const QString &manufacturer, const QString &serialNumber,
                    bool hasVendor, quint16 vendor, bool hasProduct, quint16 product);

// The system's serial ports in its order.
QList<ListedPort> systemSerialPorts();

// Changes whenever a device node is added to or removed from /dev or a tty to /sys/class/tty
// (both directories' change times); two stat calls.
QByteArray serialDeviceFingerprint();

} // namespace uwb
