#include "serial/serialconfigpagecontroller.h"

#include "link/frameinfo.h"
#include "link/moduleclient.h"
#include "link/samplehub.h"
#include "link/seriallink.h"
#include "link/seriallogfile.h"
#include "serial/serialreceiveview.h"

#include "kavreloversion.h"
#include "buildstamp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QStatusBar>

namespace {
constexpr int kClearedMs = 1500;

QMetaMethod structFrameSignal()
{
    return QMetaMethod::fromSignal(&SerialConfigPageController::uwbStructFrameReceived);
}

QMetaMethod frameCutSignal()
{
    return QMetaMethod::fromSignal(&SerialConfigPageController::frameCut);
}

QMetaMethod unpackedSampleSignal()
{
    return QMetaMethod::fromSignal(&SerialConfigPageController::uwbFrameParsed);
}
} // namespace

SerialConfigPageController::SerialConfigPageController(const Widgets &w, QObject *parent)
    : QObject(parent)
    , m_portName(w.portName)
    , m_baudRate(w.baudRate)
    , m_dataBits(w.dataBits)
    , m_parity(w.parity)
    , m_stopBits(w.stopBits)
    , m_openPort(w.openPort)
    , m_getUwbConfig(w.getUwbConfig)
    , m_clearSerialRx(w.clearSerialRx)
    , m_status(w.status)
    , m_crcErrorLabel(w.crcErrorCount)
    , m_rateLabel(w.receiveRate)
    , m_versionLabel(w.versionInfo)
    , m_view(w.receiveView)
    , m_statusBar(w.statusBar)
    , m_client(std::make_unique<uwb::ModuleClient>(programLogBaseDirectory()))
    , m_frameInfo(std::make_unique<uwb::FrameInfoBuilder>())
{
    if (m_statusBar)
        connect(this, &SerialConfigPageController::statusMessage, m_statusBar, &QStatusBar::showMessage);
    connect(m_client.get(), &uwb::ModuleClient::batchReady, this, &SerialConfigPageController::takeBatch,
            Qt::QueuedConnection);
}

// Beside the program; for an installed program the user cannot write there, in the user's data folder.
QString SerialConfigPageController::programLogBaseDirectory()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return uwb::logBaseDirectory(QCoreApplication::applicationDirPath(),
                                 userData.isEmpty() ? QString() : userData + QStringLiteral("/kavrelo"));
}

SerialConfigPageController::~SerialConfigPageController()
{
    // The form's widgets may already be gone here; only the link is touched. Its thread closes
    // the port and ends; whatever it had not handed over is dropped with it (the log has it).
    m_client.reset();
}

uwb::SerialLink *SerialConfigPageController::link() const
{
    return m_client->link();
}

QString SerialConfigPageController::versionText()
{
    // The build stamp is the commit's date (or SOURCE_DATE_EPOCH), so rebuilds are identical.
    return QStringLiteral("Version: %1 | Build: %2 %3")
        .arg(QLatin1String(uwb::kKavreloVersion), QLatin1String(KAVRELO_BUILD_DATE), QLatin1String(KAVRELO_BUILD_TIME));
}

void SerialConfigPageController::setClock(Clock clock)
{
    m_client->call([this, &clock] { link()->setClock(std::move(clock)); });
}

// Adapts a lister of plain names: "ttyUSB0" becomes an entry with an empty second field, and no
// device probe goes with it. An empty lister instead passes no lister together with the device
// fingerprint probe.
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
    m_client->call([this, &lister, &probe] { link()->setPortInfoLister(std::move(lister), std::move(probe)); });
}

void SerialConfigPageController::setLogApplicationDirectory(const QString &dir)
{
    m_client->call([this, &dir] { link()->setLogApplicationDirectory(dir); });
}

void SerialConfigPageController::setLogTemporaryDirectory(const QString &dir)
{
    m_client->call([this, &dir] { link()->setLogTemporaryDirectory(dir); });
}

void SerialConfigPageController::setLogSpaceQuery(std::function<QPair<qint64, qint64>(const QString &)> query,
                                                  int checkIntervalMs)
{
    uwb::SerialLogFile::SpaceQuery spaceQuery;
    if (query) {
        spaceQuery = [query](const QString &dir) {
            const QPair<qint64, qint64> space = query(dir);
            return uwb::SerialLogFile::Space{space.first, space.second};
        };
    }
    m_client->call([this, &spaceQuery, checkIntervalMs] { link()->setLogSpaceQuery(std::move(spaceQuery), checkIntervalMs); });
}

void SerialConfigPageController::setSampleHub(uwb::SampleHub *hub)
{
    m_hub = hub;
}

void SerialConfigPageController::attachHub()
{
    if (!m_hub) {
        m_ownHub = std::make_unique<uwb::SampleHub>();
        m_hub = m_ownHub.get();
    }
    m_module = m_hub->addModule();
    m_client->call([this, hub = m_hub, module = m_module] { link()->setSampleHub(hub, module); });
    m_hub->subscribe(uwb::UseReceived, this, [this](const uwb::HubSample &s) {
        if (s.module == m_module)
            emitSample(s.sample);
    });
}

void SerialConfigPageController::initializeUi(FirstListing listing)
{
    attachHub();
    if (m_versionLabel)
        m_versionLabel->setText(versionText());
    fillSettingCombos();
    connectSignals();
    updateInspectionWanted();
    if (!m_linkThreadWanted)
        m_client->keepLinkOnThisThread();
    m_client->startThread();
    m_portsListedLater = listing == FirstListing::Later;
    if (!m_portsListedLater)
        listFirstPorts();
    if (m_view) {
        m_view->setMaximumLineCount(uwb::kReceiveViewMaxLines);
        m_view->clear();
    }
    inLink([this, announce = m_view != nullptr] { link()->start(announce); });
}

void SerialConfigPageController::listFirstPorts()
{
    if (m_portsListed)
        return;
    m_portsListed = true;
    QList<uwb::ListedPort> ports;
    inLink([this, &ports] { ports = link()->listPorts(true); });
    // A later listing does not report itself: the status the start reported stays, as it does
    // when the listing comes first.
    showPorts(ports, !m_portsListedLater);
}

void SerialConfigPageController::fillSettingCombos()
{
    m_baudRate->clear();
    for (int baud : {115200, 256000, 460800, 921600})
        m_baudRate->addItem(QString::number(baud), baud);
    m_baudRate->setCurrentText(QString::number(uwb::kDefaultBaud));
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
}

// Both are called with a lock of the signal machinery held, where no QObject function may be
// used (isSignalConnected() would wait for that lock): a new listener turns inspection on at
// once, a lost one is checked for once the event loop is back.
void SerialConfigPageController::connectNotify(const QMetaMethod &signal)
{
    // Asked once here instead of for every frame: a listener is known from its connection on.
    if (signal == structFrameSignal())
        m_mapsWanted = true;
    if (signal == unpackedSampleSignal())
        m_unpackedWanted = true;
    if (signal == structFrameSignal() || signal == frameCutSignal()) {
        m_framesWanted = true;
        if (m_client && link())
            link()->setInspectionWanted(true);
    }
}

void SerialConfigPageController::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: everything was disconnected at once.
    if (!signal.isValid() || signal == structFrameSignal() || signal == frameCutSignal()
        || signal == unpackedSampleSignal())
        QMetaObject::invokeMethod(this, &SerialConfigPageController::updateInspectionWanted, Qt::QueuedConnection);
}

void SerialConfigPageController::updateInspectionWanted()
{
    m_mapsWanted = isSignalConnected(structFrameSignal());
    m_unpackedWanted = isSignalConnected(unpackedSampleSignal());
    m_framesWanted = m_mapsWanted || isSignalConnected(frameCutSignal());
    if (m_client && link())
        link()->setInspectionWanted(m_framesWanted);
}

// ---- requests to the link

void SerialConfigPageController::inLink(const std::function<void()> &function)
{
    m_client->call(function);
    showEvents(-1);
    if (m_hub)
        m_hub->deliverPending();
}

void SerialConfigPageController::request(std::function<void()> function)
{
    m_client->post(std::move(function));
    if (!m_client->runsOnOwnThread()) {
        showEvents(-1);
        if (m_hub)
            m_hub->deliverPending();
    }
}

void SerialConfigPageController::refreshPorts()
{
    request([link = link()] { link->refreshPorts(); });
}

uwb::SerialSettings SerialConfigPageController::shownSettings() const
{
    uwb::SerialSettings settings;
    settings.portName = m_portName->currentText();
    settings.baudRate = m_baudRate->currentData().toInt();
    settings.dataBits = m_dataBits->currentData().toInt();
    settings.parity = m_parity->currentData().toInt();
    settings.stopBits = m_stopBits->currentData().toInt();
    return settings;
}

QString SerialConfigPageController::openPortName() const
{
    return m_open && m_hub ? m_hub->moduleInfo(m_module).port : QString();
}

void SerialConfigPageController::openPortNamed(const QString &portName)
{
    m_portName->setCurrentIndex(-1);
    m_portName->setEditText(portName);
    toggleOpenPort();
}

void SerialConfigPageController::toggleOpenPort()
{
    const uwb::SerialSettings settings = shownSettings();
    if (m_openHandler && m_openHandler(settings, m_open))
        return;
    if (m_open) {
        request([link = link()] { link->close(); });
        return;
    }
    request([link = link(), settings] { link->open(settings); });
}

uwb::SerialLink *SerialConfigPageController::shownLink() const
{
    return m_shown ? m_shown->link() : link();
}

void SerialConfigPageController::postShown(std::function<void()> function)
{
    if (m_shown)
        m_shown->post(std::move(function));
    else
        request(std::move(function));
}

void SerialConfigPageController::showModule(uwb::ModuleClient *client, uwb::ReceiveLines *keptLines)
{
    if (client == m_client.get())
        client = nullptr;
    if (client == m_shown)
        return;
    if (m_view) {
        // The module leaving takes the view's lines along (its keeper is empty while it is
        // shown); the one coming brings its own, and its keeper is left empty in turn.
        if (!m_shown)
            m_ownLines = uwb::ReceiveLines(m_view->maximumLineCount());
        if (uwb::ReceiveLines *leaving = m_shown ? m_shownKept : &m_ownLines)
            m_view->swapLines(*leaving);
        else
            m_view->clear();
        if (uwb::ReceiveLines *coming = client ? keptLines : &m_ownLines) {
            m_view->swapLines(*coming);
            coming->clear();
        } else {
            m_view->clear();
        }
    }
    m_shown = client;
    m_shownKept = client ? keptLines : nullptr;
    const quint32 crc = m_shown ? m_shown->crcErrorCount() : m_crcErrorCount;
    if (m_crcErrorLabel)
        m_crcErrorLabel->setText(QStringLiteral("CRC错误: %1").arg(crc));
    showRate(0);
}

void SerialConfigPageController::showModuleEvents(std::vector<uwb::LinkEvent> &events)
{
    for (uwb::LinkEvent &event : events)
        deliverShown(event);
}

void SerialConfigPageController::clearReceiveData()
{
    postShown([link = shownLink()] { link->clear(); });
    showStatus(QStringLiteral("Serial RX data cleared"), kClearedMs);
}

void SerialConfigPageController::requestUwbConfig()
{
    postShown([link = shownLink()] { link->requestConfig(); });
}

void SerialConfigPageController::applyUwbConfigPacket(QVariantMap configMap, uchar configCmd)
{
    postShown([link = shownLink(), configMap, configCmd] { link->applyPacket(configMap, configCmd); });
}

void SerialConfigPageController::applyUwbEditableConfig(QVariantMap configMap, bool saveToFlash)
{
    Q_UNUSED(saveToFlash) // the packets are the same either way
    postShown([link = shownLink(), configMap] { link->applyAll(configMap); });
}

void SerialConfigPageController::applyUwbEditableConfig(QString channelText, QString prfText,
                                                        QString dataRateText, QString preambleText,
                                                        bool saveToFlash)
{
    applyUwbEditableConfig(uwb::ModuleClient::editableConfigOverride(channelText, prfText, dataRateText, preambleText),
                           saveToFlash);
}

// Waits for the link, so the bytes can be captured by reference and their events have been shown
// on return.
void SerialConfigPageController::processReceivedBytes(const QByteArray &bytes)
{
    inLink([this, &bytes] { link()->processBytes(bytes); });
}

void SerialConfigPageController::flushReceiveView()
{
    // The function does nothing; the call is made for the events inLink() shows, which have to
    // reach the view before it is synced.
    inLink([] {});
    if (m_view)
        m_view->sync();
}

QString SerialConfigPageController::logFilePath()
{
    QString path;
    m_client->call([this, &path] { path = link()->logFilePath(); });
    return path;
}

void SerialConfigPageController::setPauseCheckBox(QCheckBox *pause)
{
    if (!pause || !m_view)
        return;
    // The box takes its state from the view before it is connected, so this does not count as the
    // user pausing or resuming.
    pause->setChecked(m_view->isPaused());
    connect(pause, &QCheckBox::toggled, m_view, &SerialReceiveView::setPaused);
}

void SerialConfigPageController::setAutoReconnectCheckBox(QCheckBox *autoReconnect)
{
    if (!autoReconnect)
        return;
    // Reconnecting starts switched off whatever state the box had. Box and link are both set
    // before the connection is made, so they agree from the start.
    autoReconnect->setChecked(false);
    link()->setAutoReconnect(false);
    connect(autoReconnect, &QCheckBox::toggled, this, [this](bool on) { link()->setAutoReconnect(on); });
}
