#pragma once

// Shared fixture of the serial page tests: the page's widgets, a controller with a fixed
// clock and a private log directory, frame builders and a pseudo-terminal pair.

#include "../support/loadedwait.h"
#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace serialtest {

inline qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// A zeroed frame of `size` bytes with header, length field and command; finish() fills the CRC.
inline QByteArray frame(quint8 cmd, int size)
{
    QByteArray f(size, '\0');
    f[0] = char(uwb::kHeader0);
    f[1] = char(uwb::kHeader1);
    uwb::writeU16(f, uwb::kLengthOffset, quint32(size));
    f[uwb::kCommandOffset] = char(cmd);
    return f;
}

inline QByteArray finish(QByteArray f, bool goodCrc = true)
{
    uwb::fillCrc(f);
    if (!goodCrc)
        f[f.size() - 1] = char(f.at(f.size() - 1) ^ 0x5A);
    return f;
}

struct RangingValues
{
    quint8 deviceType = 1;
    quint16 myMac = 0x1234;
    quint16 peerMac = 0xABCD;
    quint8 preambleIndex = 9;
    qint32 distanceCm = 123;
    qint32 angles[4] = {-4500, 1200, 3000, -700};
    quint16 errorCode = 0;
    qint16 rssiX100 = -8123;
    quint8 frameCount = 7;
};

inline QByteArray rangingFrame(const RangingValues &v = RangingValues(), bool goodCrc = true, int size = 40)
{
    QByteArray f = frame(uwb::cmd::Ranging, size);
    uwb::writeU8(f, 5, v.deviceType);
    uwb::writeU16(f, 6, v.myMac);
    uwb::writeU16(f, 8, v.peerMac);
    uwb::writeU8(f, 10, v.preambleIndex);
    uwb::writeU32(f, 12, quint32(v.distanceCm));
    for (int i = 0; i < 4; ++i)
        uwb::writeU32(f, 16 + 4 * i, quint32(v.angles[i]));
    uwb::writeU16(f, 32, v.errorCode);
    uwb::writeU16(f, 34, quint16(v.rssiX100));
    uwb::writeU8(f, 36, v.frameCount);
    return finish(f, goodCrc);
}

// Extended ranging frame: raw delta phases of both records and the pitch validity flags.
inline QByteArray rangingExtFrame(qint32 phase1, qint32 phase3, bool pitch1, bool pitch3, bool goodCrc = true,
                                  int size = 140)
{
    QByteArray f = frame(uwb::cmd::RangingExt, size);
    uwb::writeU8(f, 5, 42);
    uwb::writeU16(f, 6, quint16(qint16(-5012)));
    uwb::writeU32(f, 8 + 8, quint32(phase1));
    uwb::writeU32(f, 72 + 8, quint32(phase3));
    uwb::writeU8(f, 8 + 44, pitch1 ? 1 : 0);
    uwb::writeU8(f, 72 + 44, pitch3 ? 1 : 0);
    uwb::writeU8(f, 8 + 45, 1); // element 1 never counts
    uwb::writeU8(f, 72 + 45, 1);
    uwb::writeU32(f, 8 + 48, quint32(phase1 + 1));
    uwb::writeU32(f, 72 + 48, quint32(phase3 + 1));
    return finish(f, goodCrc);
}

inline const QByteArray &stsKey()
{
    static const QByteArray key = QByteArray::fromHex("C0FFEE0123456789ABCDEF9876543210");
    return key;
}

inline QByteArray basicResponse(quint16 mac = 0x2345, quint8 deviceType = 1, bool goodCrc = true, int size = 148)
{
    QByteArray f = frame(uwb::cmd::GetBasicRsp, size);
    uwb::writeU8(f, 5, deviceType);
    uwb::writeU16(f, 6, mac);
    f[10] = 2; // firmware 2.0.1
    f[12] = 1;
    f[14] = char(0xE9); // build 2025/12/31
    f[15] = 0x07;
    f[16] = 12;
    f[17] = 31;
    uwb::writeU32(f, 32, 4000000000u); // retryBackoffMaxMs, unsigned
    uwb::writeU8(f, 48, quint8(qint8(-3))); // txPower
    uwb::writeU8(f, 49, 15);               // dataRate
    uwb::writeU8(f, 50, 9);                // nChannel
    uwb::writeU8(f, 51, quint8(qint8(-2))); // nPreambleIndex
    uwb::writeU8(f, 52, 6);                // nPreambleLen
    for (int i = 0; i < 16; ++i) {
        f[57 + i] = stsKey().at(i);
        f[73 + i] = char(0xA0 + i);
    }
    uwb::writeU16(f, 142, 850); // filterCoeffX1000
    return finish(f, goodCrc);
}

inline QByteArray extResponse(quint16 mac = 0x2345, quint8 deviceType = 1, bool goodCrc = true, int size = 244)
{
    QByteArray f = frame(uwb::cmd::GetExtRsp, size);
    uwb::writeU8(f, 5, deviceType);
    uwb::writeU16(f, 6, mac);
    uwb::writeU8(f, 8, 30); // targetCount, shown at most 15
    uwb::writeU8(f, 9, 4);  // nAoaLutEntryCnt
    uwb::writeU16(f, 12, 0x0101);
    return finish(f, goodCrc);
}

inline QByteArray euiResponse(bool goodCrc = true, int size = 16)
{
    QByteArray f = frame(uwb::cmd::GetEuiRsp, size);
    const QByteArray eui = QByteArray::fromHex("0011223344556677");
    for (int i = 0; i < 8 && 5 + i < size; ++i)
        f[5 + i] = eui.at(i);
    return finish(f, goodCrc);
}

inline QByteArray eleLutResponse(quint8 count = 5, bool goodCrc = true, int size = 184)
{
    QByteArray f = frame(uwb::cmd::GetEleLutRsp, size);
    uwb::writeU8(f, 5, 1);
    uwb::writeU16(f, 6, 0x2345);
    uwb::writeU8(f, 8, count);
    uwb::writeU16(f, 12, quint16(qint16(-1500)));
    return finish(f, goodCrc);
}

inline QByteArray setResponse(quint8 responseCmd, quint8 status, bool goodCrc = true, int size = 12)
{
    QByteArray f = frame(uwb::cmd::SetRsp, size);
    uwb::writeU8(f, 5, responseCmd);
    uwb::writeU8(f, 6, status);
    return finish(f, goodCrc);
}

// The page's widgets and a controller on them, logging into a temporary application directory.
struct Page
{
    QComboBox port, baud, dataBits, parity, stopBits;
    QPushButton open, getConfig, clear;
    QLabel crc, rate, version;
    SerialReceiveView view;
    QStatusBar statusBar;
    QTemporaryDir appDir;
    qint64 nowMs = localMs(2026, 9, 22, 11, 50, 8, 123);
    QStringList systemPorts;
    int listings = 0;
    std::unique_ptr<SerialConfigPageController> controller;

    explicit Page(bool initialize = true)
    {
        view.setReadOnly(true);
        controller = std::make_unique<SerialConfigPageController>(SerialConfigPageController::Widgets{
            &port, &baud, &dataBits, &parity, &stopBits, &open, &getConfig, &clear, nullptr, &crc, &rate, &version, &view,
            &statusBar});
        controller->setClock([this] { return nowMs; });
        controller->setPortLister([this] {
            ++listings;
            return systemPorts;
        });
        controller->setLogApplicationDirectory(appDir.path());
        if (initialize)
            controller->initializeUi();
    }

    SerialConfigPageController *operator->() const { return controller.get(); }

    // Waits for the next 1 s tick (its silent refresh lists the ports, then the rate updates).
    bool waitForTick()
    {
        const int seen = listings;
        if (!QTest::qWaitFor([&] { return listings > seen; }, kLoadedWaitMs))
            return false;
        // The tick runs on the link's thread; what it made is shown once it is handed over.
        controller->flushReceiveView();
        return true;
    }

    // Receive-view lines without their "[HH:mm:ss.zzz] " prefix.
    QStringList viewLines()
    {
        controller->flushReceiveView();
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
        QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
        if (lines.size() == 1 && lines.first().isEmpty())
            lines.clear();
        for (QString &line : lines)
            line.remove(stamp);
        return lines;
    }

    // Asks for the configuration and waits until the request is out: the read starts then, so an
    // answer handed in before would find no read going on.
    bool requestConfigSent()
    {
        const QString sent = QStringLiteral("[SYS] GET_CONFIG sent");
        const int before = int(viewLines().count(sent));
        controller->requestUwbConfig();
        return QTest::qWaitFor([this, &sent, before] { return viewLines().count(sent) > before; }, kLoadedWaitMs);
    }

    // Lines after "[SYS] RX ready".
    QStringList newViewLines()
    {
        QStringList lines = viewLines();
        if (!lines.isEmpty() && lines.first() == QLatin1String("[SYS] RX ready"))
            lines.removeFirst();
        return lines;
    }

    QString logPath() const
    {
        return appDir.path() + QStringLiteral("/logs/NAVRIX_serial_config_")
            + QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    }

    QByteArray logFile() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Log file lines without the "[yyyy-MM-dd HH:mm:ss.zzz] " prefix (and without the
    // view's own stamp for lines that carry one).
    QStringList logTexts() const
    {
        static const QRegularExpression stamps(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] )?"));
        QStringList lines = QString::fromUtf8(logFile()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line.remove(stamps);
        return lines;
    }
};

// A pseudo-terminal: the controller opens the slave by its path, the test plays the module
// on the master side.
class Pty
{
public:
    Pty() { openPair(); }
    ~Pty() { closeMaster(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    pollFor(POLLOUT, 100);
                    continue;
                }
                return false;
            }
            done += n;
        }
        return true;
    }

    // Reads until `count` bytes arrived or `timeoutMs` passed.
    QByteArray read(int count, int timeoutMs = kLoadedWaitMs)
    {
        QByteArray out;
        char buf[4096];
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
        while (out.size() < count) {
            const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
            if (left <= 0 || !pollFor(POLLIN, int(left)))
                break;
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    // Whatever has arrived so far.
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[4096];
        while (pollFor(POLLIN, 0)) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    void openPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0)
            return;
        if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            closeMaster();
            return;
        }
        const char *name = ::ptsname(m_master);
        if (!name) {
            closeMaster();
            return;
        }
        m_slavePath = QString::fromLocal8Bit(name);
        // Raw mode, so frame bytes pass the line discipline unchanged.
        const int slave = ::open(name, O_RDWR | O_NOCTTY);
        if (slave >= 0) {
            termios tio {};
            if (::tcgetattr(slave, &tio) == 0) {
                ::cfmakeraw(&tio);
                ::tcsetattr(slave, TCSANOW, &tio);
            }
            ::close(slave);
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    bool pollFor(short events, int timeoutMs)
    {
        pollfd p {m_master, events, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & events);
    }

    int m_master = -1;
    QString m_slavePath;
};

// Types the slave's path into the port box and opens it with the button; the open runs on the
// link's thread, and its outcome is shown once the link has handed it over.
inline bool openPty(Page &page, const Pty &pty)
{
    page.port.setEditText(pty.slavePath());
    page.open.click();
    page.controller->flushReceiveView();
    return page.controller->isPortOpen();
}

} // namespace serialtest
