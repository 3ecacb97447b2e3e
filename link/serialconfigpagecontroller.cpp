#include "link/serialconfigpagecontroller.h"

#include "link/logtimestamp.h"
#include "link/portpermission.h"
#include "link/seriallogfile.h"
#include "link/serialports.h"
#include "link/serialreceiveview.h"

#include "buildstamp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace {
constexpr int kTickMs = 1000;
constexpr int kStatusMs = 2000;
constexpr int kClearedMs = 1500;
const char *const kAppVersion = "2.0.1";

qint64 systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Beside the program; for an installed program the user cannot write there, in the user's data folder.
QString programLogBaseDirectory()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return uwb::logBaseDirectory(QCoreApplication::applicationDirPath(),
                                 userData.isEmpty() ? QString() : userData + QStringLiteral("/kavrelo"));
}
} // namespace

SerialConfigPageController::SerialConfigPageController(
    QComboBox *portName, QComboBox *baudRate, QComboBox *dataBits, QComboBox *parity, QComboBox *stopBits,
    QPushButton *openPort, QPushButton *getUwbConfig, QPushButton *clearSerialRx, QLabel *status,
    QLabel *crcErrorCount, QLabel *receiveRate, QLabel *versionInfo, SerialReceiveView *serialRx,
    QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_portName(portName)
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_parity(parity)
    , m_stopBits(stopBits)
    , m_openPort(openPort)
    , m_getUwbConfig(getUwbConfig)
    , m_clearSerialRx(clearSerialRx)
    , m_status(status)
    , m_crcErrorLabel(crcErrorCount)
    , m_rateLabel(receiveRate)
    , m_versionLabel(versionInfo)
    , m_view(serialRx)
    , m_statusBar(statusBar)
    , m_clock(&systemNow)
    , m_portLister(&uwb::systemSerialPorts)
    , m_deviceProbe(&uwb::serialDeviceFingerprint)
    , m_stamp(std::make_unique<uwb::LogTimeStamp>())
    , m_logFile(std::make_unique<uwb::SerialLogFile>(programLogBaseDirectory()))
    , m_session(*this)
{
    m_rateWindowStartMs = now();

    // The session's results are this page's signals.
    using S = uwb::LinkSession;
    using C = SerialConfigPageController;
    connect(&m_session, &S::crcErrorCountChanged, this, &C::showCrcErrorCount);
    connect(&m_session, &S::uwbExtAoaRawSample, this, &C::uwbExtAoaRawSample);
    connect(&m_session, &S::uwbExtPitchRawSample, this, &C::uwbExtPitchRawSample);
    // Configuration results leave after the ready-read handling, in the order they came: the
    // configuration page answers them with modal boxes, and the port does not notify ready-read
    // again while its handler runs, so a box shown from inside it would hold back the rest of
    // the read (the EUI, the elevation table, every frame) until it is closed.
    connect(&m_session, &S::uwbConfigReadResult, this, &C::uwbConfigReadResult, Qt::QueuedConnection);
    connect(&m_session, &S::uwbConfigReadData, this, &C::uwbConfigReadData, Qt::QueuedConnection);
    connect(&m_session, &S::uwbConfigSetResult, this, &C::uwbConfigSetResult, Qt::QueuedConnection);
}

SerialConfigPageController::~SerialConfigPageController()
{
    // The form's widgets may already be gone here; only the port is touched.
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

QString SerialConfigPageController::versionText()
{
    // The build stamp is the commit's date (or SOURCE_DATE_EPOCH), so rebuilds are identical.
    return QStringLiteral("Version: %1 | Build: %2 %3")
        .arg(QLatin1String(kAppVersion), QLatin1String(KAVRELO_BUILD_DATE), QLatin1String(KAVRELO_BUILD_TIME));
}

bool SerialConfigPageController::isPortOpen() const
{
    return m_port.isOpen();
}

void SerialConfigPageController::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&systemNow);
}

void SerialConfigPageController::setPortLister(PortLister lister)
{
    if (!lister) {
        setPortInfoLister({}, &uwb::serialDeviceFingerprint);
        return;
    }
    setPortInfoLister(
        [lister] {
            QList<uwb::ListedPort> ports;
            for (const QString &name : lister())
                ports.append({name, QString()});
            return ports;
        },
        {});
}

void SerialConfigPageController::setPortInfoLister(PortInfoLister lister, DeviceProbe probe)
{
    m_portLister = lister ? std::move(lister) : PortInfoLister(&uwb::systemSerialPorts);
    m_deviceProbe = std::move(probe);
    m_deviceFingerprint.clear();
    m_quietTicks = 0;
}

void SerialConfigPageController::setLogApplicationDirectory(const QString &dir)
{
    m_logFile->setApplicationDirectory(dir);
}

void SerialConfigPageController::setLogTemporaryDirectory(const QString &dir)
{
    m_logFile->setTemporaryDirectory(dir);
}

void SerialConfigPageController::setLogSpaceQuery(std::function<QPair<qint64, qint64>(const QString &)> query,
                                                  int checkIntervalMs)
{
    if (!query) {
        m_logFile->setSpaceQuery({}, checkIntervalMs);
        return;
    }
    m_logFile->setSpaceQuery(
        [query](const QString &dir) {
            const QPair<qint64, qint64> space = query(dir);
            return uwb::SerialLogFile::Space{space.first, space.second};
        },
        checkIntervalMs);
}

void SerialConfigPageController::initializeUi()
{
    if (m_versionLabel)
        m_versionLabel->setText(versionText());
    fillSettingCombos();
    connectSignals();
    refreshPortList(true);
    m_tickTimer.start(kTickMs);
    if (m_view) {
        m_view->setMaximumLineCount(kReceiveViewMaxLines);
        m_view->clear();
        appendLogLine(QStringLiteral("[SYS] RX ready"));
    }
    resetCrcCounter();
    applyOpenStateUi(false, QStringLiteral("Serial: closed"));
}

void SerialConfigPageController::fillSettingCombos()
{
    m_baudRate->clear();
    for (int baud : {115200, 256000, 460800, 921600})
        m_baudRate->addItem(QString::number(baud), baud);
    m_baudRate->setCurrentText(QStringLiteral("460800"));
    m_dataBits->clear();
    m_dataBits->addItem(QStringLiteral("8"), static_cast<int>(QSerialPort::Data8));
    m_parity->clear();
    m_parity->addItem(QStringLiteral("None"), static_cast<int>(QSerialPort::NoParity));
    m_stopBits->clear();
    m_stopBits->addItem(QStringLiteral("1"), static_cast<int>(QSerialPort::OneStop));

    // A port the system does not list (a pseudo-terminal, a renamed device) can be typed in.
    m_portName->setEditable(true);
    m_portName->setInsertPolicy(QComboBox::NoInsert);
}

void SerialConfigPageController::connectSignals()
{
    connect(m_openPort, &QPushButton::clicked, this, &SerialConfigPageController::toggleOpenPort);
    if (m_getUwbConfig)
        connect(m_getUwbConfig, &QPushButton::clicked, this, &SerialConfigPageController::requestUwbConfig);
    if (m_clearSerialRx)
        connect(m_clearSerialRx, &QPushButton::clicked, this, &SerialConfigPageController::clearReceiveData);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialConfigPageController::onReadyRead);
    // Queued: the port is closed from here, which must not happen inside its own notifier.
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialConfigPageController::onPortError,
            Qt::QueuedConnection);
    connect(&m_tickTimer, &QTimer::timeout, this, &SerialConfigPageController::onTick);
}

void SerialConfigPageController::refreshPorts()
{
    refreshPortList(true);
}

void SerialConfigPageController::refreshPortList(bool report)
{
    const QString remembered = m_portName->currentText();
    // A name that was not among the listed ports was typed by the user; the silent refresh
    // keeps it instead of jumping to the first listed port.
    const bool typed = !remembered.isEmpty() && !m_lastListedPorts.contains(remembered);
    const QStringList names = listPorts(report);

    // Refilling an unchanged list would give the same items and selection, but it would also
    // reset an open drop-down's highlight and the cursor of a name being typed every second.
    bool unchanged = m_portName->count() == names.size();
    for (int i = 0; unchanged && i < names.size(); ++i)
        unchanged = m_portName->itemText(i) == names.at(i);
    const int current = m_portName->currentIndex();
    if (unchanged
        && ((current >= 0 && m_portName->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) == current)
            || (current < 0 && !report && typed))) {
        m_lastListedPorts = names;
        applyPortToolTips();
        if (report && m_statusBar)
            m_statusBar->showMessage(QStringLiteral("Ports refreshed: %1").arg(names.size()), kStatusMs);
        return;
    }

    m_portName->clear();
    m_portName->addItems(names);
    m_lastListedPorts = names;
    applyPortToolTips();

    const int index = m_portName->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        m_portName->setCurrentIndex(index);
    } else if (!report && typed) {
        m_portName->setCurrentIndex(-1);
        m_portName->setEditText(remembered);
    } else if (!names.isEmpty()) {
        m_portName->setCurrentIndex(0);
    }

    if (report && m_statusBar)
        m_statusBar->showMessage(QStringLiteral("Ports refreshed: %1").arg(names.size()), kStatusMs);
}

QStringList SerialConfigPageController::listPorts(bool full)
{
    // The silent refresh skips the system's scan while the set of devices has not changed; a
    // full scan still runs every few ticks in case a change slipped past the fingerprint.
    if (!full && m_deviceProbe && m_listedOnce && m_quietTicks < kQuietTicksBetweenScans) {
        const QByteArray fingerprint = m_deviceProbe();
        if (fingerprint == m_deviceFingerprint) {
            ++m_quietTicks;
            return m_lastListedPorts;
        }
    }
    if (m_deviceProbe)
        m_deviceFingerprint = m_deviceProbe();
    m_quietTicks = 0;
    m_listedOnce = true;
    const QList<uwb::ListedPort> ports = m_portLister();
    QStringList names;
    names.reserve(ports.size());
    m_portToolTips.clear();
    for (const uwb::ListedPort &port : ports) {
        names.append(port.name);
        m_portToolTips.append(port.toolTip);
    }
    return names;
}

void SerialConfigPageController::applyPortToolTips()
{
    for (int i = 0; i < m_portName->count() && i < m_portToolTips.size(); ++i) {
        const QString &tip = m_portToolTips.at(i);
        if (m_portName->itemData(i, Qt::ToolTipRole).toString() != tip)
            m_portName->setItemData(i, tip.isEmpty() ? QVariant() : QVariant(tip), Qt::ToolTipRole);
    }
}

void SerialConfigPageController::toggleOpenPort()
{
    // A choice of the user's ends any wait for a lost port to come back.
    m_reconnectName.clear();
    if (m_port.isOpen()) {
        closePort();
        applyOpenStateUi(false, QStringLiteral("Serial: closed"));
        appendLogLine(QStringLiteral("[SYS] Serial closed"));
        return;
    }
    openPort();
}

void SerialConfigPageController::openPort()
{
    const QString name = m_portName->currentText().trimmed();
    if (name.isEmpty()) {
        applyOpenStateUi(false, QStringLiteral("Open failed: no port"));
        writeLogFile(QStringLiteral("[SYS] Serial open failed: no port"));
        return;
    }
    m_port.setPortName(name);
    m_port.setBaudRate(m_baudRate->currentData().toInt(), QSerialPort::AllDirections);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_dataBits->currentData().toInt()));
    m_port.setParity(static_cast<QSerialPort::Parity>(m_parity->currentData().toInt()));
    m_port.setStopBits(static_cast<QSerialPort::StopBits>(m_stopBits->currentData().toInt()));
    m_port.setFlowControl(QSerialPort::NoFlowControl);

    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString error = m_port.errorString();
        applyOpenStateUi(false, QStringLiteral("Open failed: %1").arg(error));
        writeLogFile(QStringLiteral("[SYS] Serial open failed port=%1 baud=%2 error=%3")
                         .arg(name, QString::number(m_port.baudRate()), error));
        // "Permission denied" alone does not tell a user outside the device's group what to do.
        const QString hint = uwb::portPermissionHint(name);
        if (!hint.isEmpty())
            appendLogLine(hint);
        return;
    }
    onPortOpened(name, QStringLiteral("opened"));
}

void SerialConfigPageController::onPortOpened(const QString &name, const QString &verb)
{
    // As typed: the port's own name of a terminal outside /dev is not a path that can be checked.
    m_openName = name;
    m_session.clearBuffer();
    resetCrcCounter();
    resetRate();
    applyOpenStateUi(true, QStringLiteral("Serial opened: %1").arg(name));
    // The log path names the file only when it can be written; otherwise it says why not.
    QString log = logFilePath();
    const QString failure = m_logFile->probe(*m_stamp);
    if (!failure.isEmpty())
        log += QStringLiteral(" (not writable: %1)").arg(failure);
    appendLogLine(QStringLiteral("[SYS] Serial %1 port=%2 baud=%3 data=%4 parity=%5 stop=%6 log=%7")
                      .arg(verb, name, QString::number(m_port.baudRate()),
                           QString::number(static_cast<int>(m_port.dataBits())),
                           QString::number(static_cast<int>(m_port.parity())),
                           QString::number(static_cast<int>(m_port.stopBits())), log));
}

void SerialConfigPageController::closePort()
{
    m_port.close();
    m_port.clearError();
}

void SerialConfigPageController::onPortError(QSerialPort::SerialPortError error)
{
    // An unplugged adapter reports a resource error; a closed pseudo-terminal reads end of
    // file, which the port reports as a read error, again on every notification. Either way
    // the line is dead, and leaving it open would keep the read notifier firing for nothing.
    // Queued: the port may have been closed, or closed and reopened, since.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port.isOpen()
        || m_port.error() != error)
        return;
    // The port's error text comes from the last system call that failed, which after an unplug
    // is often an unrelated one ("Resource temporarily unavailable"); the error kind is what the
    // port reports about this moment.
    const QString text = error == QSerialPort::ResourceError
        ? QStringLiteral("device removed or no longer available (resource error)")
        : QStringLiteral("device removed or closed at the other end (read error)");
    const QString name = m_openName;
    closePort();
    applyOpenStateUi(false, QStringLiteral("Serial error: %1").arg(text));
    appendLogLine(QStringLiteral("[SYS] Serial closed: %1").arg(text));
    // Reopened with the same name and settings when it comes back and "自动重连" is ticked.
    m_reconnectName = name;
    m_lastReconnectFailure.clear();
}

void SerialConfigPageController::applyOpenStateUi(bool opened, const QString &statusText)
{
    m_openPort->setText(opened ? QStringLiteral("Close Serial") : QStringLiteral("Open Serial"));
    if (m_status)
        m_status->setText(statusText);
    showStatus(statusText, kStatusMs);
    if (!opened) {
        m_session.cancelRead();
        resetRate();
    }
    emit serialStatusTextChanged(opened ? QStringLiteral("Serial: opened") : QStringLiteral("Serial: closed"));
    emit serialOpenStateChanged(opened);
}

void SerialConfigPageController::showStatus(const QString &text, int timeoutMs)
{
    if (m_statusBar)
        m_statusBar->showMessage(text, timeoutMs);
}

void SerialConfigPageController::resetCrcCounter()
{
    m_session.resetCrcErrorCount();
}

void SerialConfigPageController::showCrcErrorCount(quint32 count)
{
    if (m_crcErrorLabel)
        m_crcErrorLabel->setText(QStringLiteral("CRC错误: %1").arg(count));
}

void SerialConfigPageController::resetRate()
{
    m_session.resetRangingFrameCount();
    m_rateWindowStartMs = now();
    if (m_rateLabel)
        m_rateLabel->setText(QStringLiteral("接收频率: 0.0 Hz"));
}

void SerialConfigPageController::onTick()
{
    refreshPortList(false);
    rateTick();
    reconnectTick();
}

void SerialConfigPageController::rateTick()
{
    const qint64 nowMs = now();
    const double seconds = static_cast<double>(nowMs - m_rateWindowStartMs) / 1000.0;
    const quint32 frames = m_session.takeRangingFrameCount();
    const double rate = (m_port.isOpen() && seconds > 0) ? frames / seconds : 0.0;
    if (m_rateLabel)
        m_rateLabel->setText(QStringLiteral("接收频率: %1 Hz").arg(rate, 0, 'f', 1));
    m_rateWindowStartMs = nowMs;
}

void SerialConfigPageController::clearReceiveData()
{
    m_session.clearBuffer();
    if (m_view)
        m_view->clear();
    resetCrcCounter();
    resetRate();
    appendLogLine(QStringLiteral("[SYS] RX cleared"));
    showStatus(QStringLiteral("Serial RX data cleared"), kClearedMs);
}

qint64 SerialConfigPageController::now() const
{
    return m_clock();
}

QString SerialConfigPageController::logFilePath()
{
    m_stamp->set(now());
    return m_logFile->pathAt(*m_stamp);
}

void SerialConfigPageController::appendLogLine(const QString &text)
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
    if (m_view)
        m_view->appendLine(line);
    m_logFile->write(*m_stamp, line);
    if (m_logFile->hasNotices())
        showLogNotices();
}

void SerialConfigPageController::writeLogFile(const QString &text)
{
    m_stamp->set(now());
    m_logFile->write(*m_stamp, text);
    if (m_logFile->hasNotices())
        showLogNotices();
}

void SerialConfigPageController::showLogNotices()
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

void SerialConfigPageController::beginLogBatch()
{
    m_logFile->beginBatch();
}

void SerialConfigPageController::endLogBatch()
{
    m_logFile->endBatch();
    if (m_logFile->hasNotices())
        showLogNotices();
}

bool SerialConfigPageController::wantsInspection() const
{
    static const QMetaMethod structSignal = QMetaMethod::fromSignal(&SerialConfigPageController::uwbStructFrameReceived);
    return isSignalConnected(structSignal);
}

void SerialConfigPageController::frameInspected(const QVariantMap &frameInfo)
{
    emit uwbStructFrameReceived(frameInfo);
}

void SerialConfigPageController::rangingSampleParsed(const uwb::RangingSample &s)
{
    emit uwbFrameParsed(s.cmd, s.deviceType, s.myMac, s.peerMac, s.preambleIndex, s.distanceCm, s.errorCode,
                        s.angleRespAzimuth, s.angleRespElevation, s.angleInitAzimuth, s.angleInitElevation,
                        s.rssiX100, s.frameCount, s.crcOk);
}

void SerialConfigPageController::onReadyRead()
{
    m_session.feed(m_port.readAll());
}

void SerialConfigPageController::processReceivedBytes(const QByteArray &bytes)
{
    m_session.feed(bytes, true);
    // What the event loop delivers once a read's handling has returned: the configuration results.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SerialConfigPageController::flushReceiveView()
{
    if (m_view)
        m_view->sync();
}

void SerialConfigPageController::setPauseCheckBox(QCheckBox *pause)
{
    if (!pause || !m_view)
        return;
    pause->setChecked(m_view->isPaused());
    connect(pause, &QCheckBox::toggled, m_view, &SerialReceiveView::setPaused);
}
