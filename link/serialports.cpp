/*
 * Turns Qt's list of serial ports into names with ready-made tooltips, and condenses the state of
 * two directories into one byte string. A caller compares that string with an earlier one and
 * needs systemSerialPorts() only when they differ. Nothing is kept between calls, so the caller
 * holds the previous fingerprint.
 */
#include "link/serialports.h"

#include <QSerialPortInfo>
#include <QStringList>

#include <sys/stat.h>

namespace uwb {

namespace {
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// A path that cannot be read adds "-;", so a directory that appears or vanishes later also changes
// the fingerprint.
void appendStat(QByteArray *out, const char *path)
{
    struct stat st = {};
    if (::stat(path, &st) != 0) {
        out->append("-;");
        return;
    }
    // Nanoseconds are included because two changes within one second would otherwise look alike.
    out->append(QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec))
                + '/' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(st.st_ctim.tv_nsec)) + '/' + QByteArray::number(qulonglong(st.st_nlink))
                + ';');
}
} // namespace

QString portToolTip(const QString &description, const QString &manufacturer, const QString &serialNumber,
                    bool hasVendor, quint16 vendor, bool hasProduct, quint16 product)
{
    QStringList lines;
    if (!description.trimmed().isEmpty())
        lines << QStringLiteral("描述: %1").arg(description.trimmed());
    if (!manufacturer.trimmed().isEmpty())
        lines << QStringLiteral("制造商: %1").arg(manufacturer.trimmed());
    if (!serialNumber.trimmed().isEmpty())
        lines << QStringLiteral("序列号: %1").arg(serialNumber.trimmed());
    // One known half is enough for the line, with dashes for the other: vendor 0x00ab without a
    // product gives "00ab:----".
    if (hasVendor || hasProduct)
        lines << QStringLiteral("USB VID:PID: %1:%2")
                     .arg(hasVendor ? hex4(vendor) : QStringLiteral("----"),
                          hasProduct ? hex4(product) : QStringLiteral("----"));
    return lines.join(QLatin1Char('\n'));
}

QList<ListedPort> systemSerialPorts()
{
    QList<ListedPort> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos) {
        ports.append({info.portName(),
                      portToolTip(info.description(), info.manufacturer(), info.serialNumber(),
                                  info.hasVendorIdentifier(), info.vendorIdentifier(),
                                  info.hasProductIdentifier(), info.productIdentifier())});
    }
    return ports;
}

QByteArray serialDeviceFingerprint()
{
    QByteArray out;
    appendStat(&out, "/dev");
    appendStat(&out, "/sys/class/tty");
    return out;
}

} // namespace uwb
