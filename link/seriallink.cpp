#include "link/seriallink.h"

#include "link/samplehub.h"

#include "link/logtimestamp.h"
#include "link/portopenfailure.h"
#include "link/portpermission.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

#include <poll.h>

namespace uwb {

namespace {
qint64 systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// True when the terminal behind `fd` reports a hang-up or an error (its other end is gone).
bool lineHungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
} // namespace

SerialLink::SerialLink(const QString &logBaseDirectory, QObject *parent)
    : QObject(parent)
    , m_port(this)
    , m_tickTimer(this)
    , m_handOverTimer(this)
    , m_applyTimer(this)
    , m_readTimer(this)
    , m_writeTimer(this)
    , m_clock(&systemNow)
    , m_portLister(&systemSerialPorts)
    , m_deviceProbe(&serialDeviceFingerprint)
    , m_stamp(std::make_unique<LogTimeStamp>())
    , m_logFile(std::make_unique<SerialLogFile>(logBaseDirectory))
    , m_session(*this, this)
{
    m_rateWindowStartMs = now();
    m_monotonic.start();
    m_handOverTimer.setSingleShot(true);
    // Not earlier than asked: the interval between hand-overs is a promise to the display.
    m_handOverTimer.setTimerType(Qt::PreciseTimer);
    m_applyTimer.setSingleShot(true);
    m_readTimer.setSingleShot(true);
    m_writeTimer.setSingleShot(true);

    using L = SerialLink;
    using S = LinkSession;
    connect(&m_port, &QSerialPort::readyRead, this, &L::onReadyRead);
    // Queued: the port is closed from here, which must not happen inside its own notifier.
    connect(&m_port, &QSerialPort::errorOccurred, this, &L::onPortError, Qt::QueuedConnection);
    connect(&m_tickTimer, &QTimer::timeout, this, &L::tick);
    connect(&m_handOverTimer, &QTimer::timeout, this, &L::handOver);
    connect(&m_applyTimer, &QTimer::timeout, this, &L::sendNextApplyPacket);
    connect(&m_readTimer, &QTimer::timeout, this, &L::onReadTimer);
    connect(&m_port, &QSerialPort::bytesWritten, this, &L::onBytesWritten);
    connect(&m_writeTimer, &QTimer::timeout, this, &L::onWriteTimeout);

    connect(&m_session, &S::crcErrorCountChanged, this, [this](quint32 count) {
        LinkEvent e;
        e.kind = LinkEvent::CrcCount;
        e.value = qint32(count);
        push(std::move(e));
    });
    connect(&m_session, &S::uwbExtAoaRawSample, this, [this](int phase) {
        LinkEvent e;
        e.kind = LinkEvent::AoaRaw;
        e.value = phase;
        push(std::move(e));
    });
    connect(&m_session, &S::uwbExtPitchRawSample, this, [this](int phase) {
        LinkEvent e;
        e.kind = LinkEvent::PitchRaw;
        e.value = phase;
        push(std::move(e));
    });
    // Configuration results leave after the handling of the read they came in, in the order they
    // came: the configuration page answers them with modal boxes, and everything else of the
    // read (the EUI, the elevation table, every frame) is shown before a box holds the display.
    connect(&m_session, &S::uwbConfigReadResult, this, [this](bool ok, const QString &message) {
        m_readAwaited = false;
        LinkEvent e;
        e.kind = LinkEvent::ReadResult;
        e.ok = ok;
        e.text = message;
        deferResult(std::move(e));
    });
    connect(&m_session, &S::uwbConfigReadData, this, [this](const QVariantMap &map) {
        LinkEvent e;
        e.kind = LinkEvent::ReadData;
        e.map = map;
        deferResult(std::move(e));
    });
    connect(&m_session, &S::uwbConfigSetResult, this,
            [this](bool ok, uchar responseCmd, uchar status, const QString &message) {
                m_setAwaited = false;
                LinkEvent e;
                e.kind = LinkEvent::SetResult;
                e.ok = ok;
                e.responseCmd = responseCmd;
                e.status = status;
                e.text = message;
                deferResult(std::move(e));
            });
}

SerialLink::~SerialLink()
{
    shutdown();
}

void SerialLink::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&systemNow);
}

void SerialLink::setPortInfoLister(PortInfoLister lister, DeviceProbe probe)
{
    m_portLister = lister ? std::move(lister) : PortInfoLister(&systemSerialPorts);
    m_deviceProbe = std::move(probe);
    m_deviceFingerprint.clear();
    m_quietTicks = 0;
}

void SerialLink::setLogApplicationDirectory(const QString &dir)
{
    m_logFile->setApplicationDirectory(dir);
}

void SerialLink::setLogNameTag(const QString &tag)
{
    m_logFile->setNameTag(tag);
}

void SerialLink::setLogTemporaryDirectory(const QString &dir)
{
    m_logFile->setTemporaryDirectory(dir);
}

void SerialLink::setLogSpaceQuery(SerialLogFile::SpaceQuery query, int checkIntervalMs)
{
    m_logFile->setSpaceQuery(std::move(query), checkIntervalMs);
}

void SerialLink::setSampleSink(SampleSink sink)
{
    m_sampleSink = std::move(sink);
}

void SerialLink::setSampleHub(SampleHub *hub, quint16 module)
{
    // What the hub was given is handed over to it before it is left (null: no more samples).
    if (m_samplesWaiting) // only ever set while a hub is
        m_hub->handOver();
    m_samplesWaiting = false;
    m_hub = hub;
    m_hubModule = module;
    if (m_hub && !m_openName.isEmpty())
        m_hub->setModulePort(m_hubModule, m_openName);
}

void SerialLink::setPaceClock(Clock clock)
{
    m_paceClock = std::move(clock);
}

qint64 SerialLink::paceNow() const
{
    return m_paceClock ? m_paceClock() : m_monotonic.elapsed();
}

// ---- events

std::vector<LinkEvent> SerialLink::takeEvents()
{
    std::vector<LinkEvent> taken;
    takeEvents(taken);
    return taken;
}

void SerialLink::takeEvents(std::vector<LinkEvent> &events)
{
    events.clear();
    QMutexLocker lock(&m_eventsLock);
    events.swap(m_events);
    m_announced = false;
}

void SerialLink::push(LinkEvent &&event)
{
    event.timeMs = m_stamp->msecs();
    bool announce = false;
    {
        QMutexLocker lock(&m_eventsLock);
        m_events.push_back(std::move(event));
        announce = !m_announced && !m_handOverTimer.isActive();
    }
    // A read's events go over together once it has been handled.
    if (announce && !m_inRead)
        scheduleHandOver(false);
}

void SerialLink::scheduleHandOver(bool afterRead)
{
    {
        QMutexLocker lock(&m_eventsLock);
        if ((m_announced || m_events.empty()) && !m_samplesWaiting)
            return;
    }
    // At most one hand-over per interval: a busy stream goes over in batches. A read's events go
    // over at its end once the interval is up; before that they wait for the next read that ends
    // after it (a steady stream then wakes this thread only for its reads), or for the interval
    // after they came, whichever is first.
    const int wait = m_handOverGate.waitMs(paceNow());
    if (afterRead && wait == 0) {
        m_handOverTimer.stop();
        handOver();
    } else if (!m_handOverTimer.isActive()) {
        m_handOverTimer.start(afterRead ? kHandOverMs : wait);
    }
}

void SerialLink::pushSimple(LinkEvent::Kind kind, bool ok, const QString &text)
{
    LinkEvent e;
    e.kind = kind;
    e.ok = ok;
    e.text = text;
    push(std::move(e));
}

void SerialLink::handOver()
{
    bool announce = false;
    {
        QMutexLocker lock(&m_eventsLock);
        announce = !m_announced && !m_events.empty();
        m_announced = m_announced || announce;
    }
    if (!announce && !m_samplesWaiting)
        return;
    m_handOverGate.taken(paceNow());
    if (m_samplesWaiting) {
        m_samplesWaiting = false;
        m_hub->handOver();
    }
    if (announce)
        emit batchReady();
}

void SerialLink::deferResult(LinkEvent &&event)
{
    m_deferredResults.push_back(std::move(event));
}

void SerialLink::flushDeferredResults()
{
    std::vector<LinkEvent> results;
    results.swap(m_deferredResults);
    for (LinkEvent &e : results)
        push(std::move(e));
}

// ---- port

void SerialLink::start(bool announce)
{
    m_tickTimer.start(kTickMs);
    if (announce)
        appendLogLine(QStringLiteral("[SYS] RX ready"));
    m_session.resetCrcErrorCount();
    reportOpenState(false, QStringLiteral("Serial: closed"));
}

void SerialLink::shutdown()
{
    m_tickTimer.stop();
    m_applyTimer.stop();
    m_handOverTimer.stop();
    m_readTimer.stop();
    m_writeTimer.stop();
    m_writing = false;
    m_writeDone = nullptr;
    m_applying = false;
    m_deferredCommands.clear();
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

QList<ListedPort> SerialLink::listPorts(bool full)
{
    // The silent refresh skips the system's scan while the set of devices has not changed; a
    // full scan still runs every few ticks in case a change slipped past the fingerprint.
    if (!full && m_deviceProbe && m_listedOnce && m_quietTicks < kQuietTicksBetweenScans) {
        const QByteArray fingerprint = m_deviceProbe();
        if (fingerprint == m_deviceFingerprint) {
            ++m_quietTicks;
            return m_lastListed;
        }
    }
    if (m_deviceProbe)
        m_deviceFingerprint = m_deviceProbe();
    m_quietTicks = 0;
    m_listedOnce = true;
    m_lastListed = m_portLister();
    return m_lastListed;
}

void SerialLink::refreshPorts()
{
    LinkEvent ports;
    ports.kind = LinkEvent::Ports;
    ports.ok = true;
    ports.ports = listPorts(true);
    push(std::move(ports));
}

bool SerialLink::open(const SerialSettings &settings)
{
    // A choice of the user's ends any wait for a lost port to come back.
    m_reconnectName.clear();
    if (m_port.isOpen()) {
        // Reopened by itself a moment ago, before the display had shown it.
        reportOpenState(true, QStringLiteral("Serial opened: %1").arg(m_openName));
        return true;
    }
    const QString name = settings.portName.trimmed();
    if (name.isEmpty()) {
        m_openError = QStringLiteral("no port");
        reportOpenState(false, QStringLiteral("Open failed: no port"));
        writeLogFile(QStringLiteral("[SYS] Serial open failed: no port"));
        return false;
    }
    m_port.setPortName(name);
    m_port.setBaudRate(settings.baudRate, QSerialPort::AllDirections);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port.setParity(static_cast<QSerialPort::Parity>(settings.parity));
    m_port.setStopBits(static_cast<QSerialPort::StopBits>(settings.stopBits));
    m_port.setFlowControl(QSerialPort::NoFlowControl);

    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString error = portOpenFailureText(name, m_port.error(), m_port.errorString());
        m_openError = error;
        reportOpenState(false, QStringLiteral("Open failed: %1").arg(error));
        writeLogFile(QStringLiteral("[SYS] Serial open failed port=%1 baud=%2 error=%3")
                         .arg(name, QString::number(m_port.baudRate()), error));
        // "Permission denied" alone does not tell a user outside the device's group what to do.
        const QString hint = portPermissionHint(name);
        if (!hint.isEmpty())
            appendLogLine(hint);
        return false;
    }
    m_openError.clear();
    onPortOpened(name, QStringLiteral("opened"));
    return true;
}

void SerialLink::onPortOpened(const QString &name, const QString &verb)
{
    // As typed: the port's own name of a terminal outside /dev is not a path that can be checked.
    m_openName = name;
    if (m_hub)
        m_hub->setModulePort(m_hubModule, name);
    m_session.clearBuffer();
    m_session.resetCrcErrorCount();
    resetRate();
    reportOpenState(true, QStringLiteral("Serial opened: %1").arg(name));
    // The log path names the file only when it can be written; otherwise it says why not.
    QString log = m_logFileWanted ? logFilePath() : QStringLiteral("off");
    const QString failure = m_logFileWanted ? m_logFile->probe(*m_stamp) : QString();
    if (!failure.isEmpty())
        log += QStringLiteral(" (not writable: %1)").arg(failure);
    appendLogLine(QStringLiteral("[SYS] Serial %1 port=%2 baud=%3 data=%4 parity=%5 stop=%6 log=%7")
                      .arg(verb, name, QString::number(m_port.baudRate()),
                           QString::number(static_cast<int>(m_port.dataBits())),
                           QString::number(static_cast<int>(m_port.parity())),
                           QString::number(static_cast<int>(m_port.stopBits())), log));
}

void SerialLink::close()
{
    if (deferWhileApplying([this] { close(); }))
        return;
    m_reconnectName.clear();
    if (!m_port.isOpen())
        return;
    handleReadBytes(); // what arrived before the click is logged
    closePort();
    reportOpenState(false, QStringLiteral("Serial: closed"));
    appendLogLine(QStringLiteral("[SYS] Serial closed"));
}

void SerialLink::closePort()
{
    m_port.close();
    m_port.clearError();
    // A write still going out has failed with the line (as a blocking wait would have said).
    if (m_writing)
        finishWrite(m_writeFlushing ? m_writeTexts.flushTimeout : m_writeTexts.writeTimeout);
}

void SerialLink::reportOpenState(bool opened, const QString &statusText, bool lost)
{
    if (!opened) {
        m_session.cancelRead();
        resetRate();
    }
    LinkEvent e;
    e.kind = LinkEvent::OpenState;
    e.ok = opened;
    e.value = lost ? 1 : 0;
    e.text = statusText;
    push(std::move(e));
}

void SerialLink::onPortError(QSerialPort::SerialPortError error)
{
    // An unplugged adapter reports a resource error; a closed pseudo-terminal reads end of
    // file, which the port reports as a read error, again on every notification. Either way
    // the line is dead, and leaving it open would keep the read notifier firing for nothing.
    // Queued: the port may have been closed, or closed and reopened, since.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port.isOpen()
        || m_port.error() != error)
        return;
    // A read notification can find its bytes already taken by an earlier read; the port calls
    // that a read error. The line is dead only when the terminal says it hung up.
    if (error == QSerialPort::ReadError && !lineHungUp(m_port.handle())) {
        m_port.clearError();
        return;
    }
    // The port's error text comes from the last system call that failed, which after an unplug
    // is often an unrelated one ("Resource temporarily unavailable"); the error kind is what the
    // port reports about this moment.
    const QString text = error == QSerialPort::ResourceError
        ? QStringLiteral("device removed or no longer available (resource error)")
        : QStringLiteral("device removed or closed at the other end (read error)");
    const QString name = m_openName;
    handleReadBytes(); // the last bytes before the line went away
    // An answer awaited now will not come: the page hears that the port was lost, not that the
    // module was silent. A set result nobody waits for is dropped by the page.
    const QString lost = QStringLiteral("port lost: %1").arg(text);
    if (m_readAwaited) {
        LinkEvent e;
        e.kind = LinkEvent::ReadResult;
        e.ok = false;
        e.value = 1; // lost, not refused
        e.text = lost;
        push(std::move(e));
        m_readAwaited = false;
    }
    if (m_setAwaited)
        setFailed(0, lost);
    closePort();
    reportOpenState(false, QStringLiteral("Serial error: %1").arg(text), true);
    appendLogLine(QStringLiteral("[SYS] Serial closed: %1").arg(text));
    // Reopened with the same name and settings when it comes back and reconnecting is on.
    m_reconnectName = name;
    m_lastReconnectFailure.clear();
}

void SerialLink::clear()
{
    if (deferWhileApplying([this] { clear(); }))
        return;
    pushSimple(LinkEvent::ClearView, false, QString());
    m_session.clearBuffer();
    m_session.resetCrcErrorCount();
    resetRate();
    appendLogLine(QStringLiteral("[SYS] RX cleared"));
}

qint64 SerialLink::now() const
{
    return m_clock();
}

QString SerialLink::logFilePath()
{
    m_stamp->set(now());
    return m_logFile->pathAt(*m_stamp);
}

} // namespace uwb
