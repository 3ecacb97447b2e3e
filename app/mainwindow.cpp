#include "app/mainwindow.h"

#include "output/liveoutputs.h"
#include "output/outputpasswordprompt.h"
#include "output/outputsdialog.h"

#include "app/mainwindowform.h"
#include "app/appicon.h"
#include "app/initialsplit.h"
#include "app/opaquetabpages.h"
#include "app/portmemory.h"
#include "app/tablayoutgate.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/modulelist.h"
#include "inspect/structdebugpagecontroller.h"
#include "config/uwbconfigpagecontroller.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "position/positionrecordingcontrol.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "playback/uwbplaybackcontroller.h"
#include "link/samplehub.h"
#include "link/seriallink.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace {
constexpr int kPageMessageMs = 1500;
constexpr int kAboutMessageMs = 2000;
const char *const kIndicatorStyle = "QLabel { border-radius: 5px; background-color: %1; }";
const char *const kIndicatorRed = "#dc2626";
const char *const kIndicatorGreen = "#16a34a";

// Samples and frames of several modules are named by the port each came from.
std::function<QString(quint16)> portNamer(const uwb::SampleHub *hub)
{
    return [hub](quint16 module) { return hub->moduleInfo(module).port; };
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QString(), parent)
{
}

MainWindow::MainWindow(const QString &logDirectory, QWidget *parent)
    : MainWindow(logDirectory, PageBuild::AtOnce, parent)
{
}

MainWindow::MainWindow(const QString &logDirectory, PageBuild build, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new MainWindowForm())
{
    m_ui->setupShell(this);
    m_playbackActive = false;

    // 1400 x 700, or the screen's free area where that is smaller (a laptop, a scaled screen).
    resize(startSize(screen() ? screen()->availableSize() : QSize()));
    setWindowTitle(QStringLiteral("Kavrelo"));
    applyTexts();
    buildCornerWidget();

    // Every module's samples meet here; the pages subscribe to it, not to the serial page.
    m_hub = new uwb::SampleHub(this);
    m_hub->setObjectName(QStringLiteral("sampleHub"));
    createSerialController(logDirectory, build);
    addStructDebugTab();
    connectPageActions();
    createOutputs();
    if (build == PageBuild::AtOnce)
        buildPages();
    else
        m_buildAfterShow = true;

    auto *opaquePages = new OpaqueTabPages(m_ui->tabWidget);
    opaquePages->setObjectName(QStringLiteral("opaqueTabPages"));
    opaquePages->attachPages();
    new TabLayoutGate(m_ui->tabWidget);
    // Messages change many times a second while frames stream; a status bar that fills its own
    // background (the window's colour) repaints alone instead of the whole window behind it.
    statusBar()->setAutoFillBackground(true);

    // A page switched to is complete before it is laid out and painted.
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::buildPages);
}

void MainWindow::buildPages()
{
    if (m_pagesBuilt)
        return;
    m_pagesBuilt = true;
    m_buildAfterShow = false;
    // The program's icon (its SVG drawn at every size the desktop asks for) comes with the
    // pages, once the first window is up; one set before (a test's) stays.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(kavreloIcon());
    if (m_portsListedLater) {
        // Listed here, once the window is on screen: the scan of the system's devices is slow.
        // The port restored or asked for meanwhile stays chosen.
        m_portsListedLater = false;
        m_serial->listFirstPorts();
    }
    // The pages behind the first get their widgets only now: the first show neither builds
    // nor measures them.
    m_ui->setupPages();
    applyPositionPageLayout();
    createPositionController();
    createCurveAndPlaybackControllers();
    connectDataPaths();
    createStructDebugController();
    createConfigController();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The rest is built once the first page is on screen, in the event loop's next turn.
    if (m_buildAfterShow && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        if (m_buildAfterShow)
            QTimer::singleShot(0, this, &MainWindow::buildPages);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Each dimension is limited separately: a free area of 1366 x 728 gives 1366 x 700. An invalid or
// empty area, as when no screen is known, gives the full 1400 x 700.
QSize MainWindow::startSize(const QSize &available)
{
    const QSize wanted(1400, 700);
    return available.isValid() && !available.isEmpty() ? wanted.boundedTo(available) : wanted;
}

MainWindow::~MainWindow()
{
    // The links stop before the hub they feed goes.
    delete m_modules;
    m_modules = nullptr;
    delete m_serial;
    m_serial = nullptr;
    // The outputs sign off while the hub they subscribe to is still there.
    delete m_outputs;
    m_outputs = nullptr;
    delete m_ui;
}

void MainWindow::openPorts(const QStringList &ports)
{
    QStringList asked;
    for (const QString &port : ports) {
        if (asked.contains(port)) {
            statusBar()->showMessage(QStringLiteral("端口 %1 已打开").arg(port), 3000);
            continue;
        }
        if (asked.isEmpty() && !m_serial->isPortOpen()) {
            m_serial->openPortNamed(port);
        } else {
            uwb::SerialSettings settings;
            settings.portName = port;
            settings.baudRate = m_ui->comboBoxBaudRate->currentData().toInt();
            m_modules->openAnother(settings);
        }
        asked.append(port);
    }
}

void MainWindow::applyTexts()
{
    m_ui->tabWidget->setTabText(0, QStringLiteral("串口配置"));
    m_ui->tabWidget->setTabText(1, QStringLiteral("UWB定位数据"));
    m_ui->tabWidget->setTabText(2, QStringLiteral("UWB配置"));
    m_ui->tabWidget->setTabText(3, QStringLiteral("UWB曲线数据"));

    m_ui->menuNavigation->setTitle(QStringLiteral("导航"));
    m_ui->menuTools->setTitle(QStringLiteral("工具"));
    m_ui->menuHelp->setTitle(QStringLiteral("帮助"));

    m_ui->actionOpenPage1->setText(QStringLiteral("打开串口配置"));
    m_ui->actionOpenPage2->setText(QStringLiteral("打开UWB定位数据"));
    m_ui->actionOpenPage3->setText(QStringLiteral("打开UWB配置"));
    m_ui->actionOpenPage4->setText(QStringLiteral("打开UWB曲线数据"));
    m_ui->actionRefresh->setText(QStringLiteral("刷新"));
    m_ui->actionAbout->setText(QStringLiteral("关于"));
}

void MainWindow::applyPositionPageLayout()
{
    m_ui->labelPositionOverview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_ui->labelPositionOverview->setMaximumHeight(24);
    m_ui->verticalLayoutPage2->setStretch(0, 0);
    m_ui->verticalLayoutPage2->setStretch(1, 1);

    // The fixed spacer at the right end balances the record button so the tips label stays centred.
    QHBoxLayout *row = m_ui->horizontalLayoutPage2Buttons;
    for (int i = row->count() - 1; i >= 0; --i) {
        QSpacerItem *spacer = row->itemAt(i)->spacerItem();
        if (spacer && spacer->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
            spacer->changeSize(m_ui->pushButtonRecordPosition->sizeHint().width(), 0,
                               QSizePolicy::Fixed, QSizePolicy::Minimum);
            break;
        }
    }
    row->invalidate();

    m_ui->widgetPositionStatus->setMinimumWidth(360);
    m_ui->widgetPositionStatus->setMaximumWidth(16777215);
    m_ui->splitterPositionPage->setStretchFactor(0, 7);
    m_ui->splitterPositionPage->setStretchFactor(1, 3);
}

void MainWindow::buildCornerWidget()
{
    m_cornerWidget = new QWidget(this);
    auto *layout = new QHBoxLayout(m_cornerWidget);
    layout->setContentsMargins(4, 0, 8, 0);
    layout->setSpacing(6);

    m_serialIndicator = new QLabel(m_cornerWidget);
    m_serialIndicator->setObjectName(QStringLiteral("labelSerialIndicator"));
    m_serialIndicator->setFixedSize(10, 10);
    m_serialIndicator->setStyleSheet(QString::fromLatin1(kIndicatorStyle).arg(QLatin1String(kIndicatorRed)));

    m_serialStatusLabel = new QLabel(QStringLiteral("串口：未打开"), m_cornerWidget);
    m_serialStatusLabel->setObjectName(QStringLiteral("labelSerialStatus"));
    m_serialStatusLabel->setStyleSheet(QStringLiteral("QLabel { color: #1f2937; font-weight: 600; }"));
    // The menu bar sizes its corner once, so reserve room for the longest state text up front.
    m_serialStatusLabel->ensurePolished();
    const QFontMetrics metrics(m_serialStatusLabel->font());
    int textWidth = 0;
    for (const QString &text :
         {m_serialStatusLabel->text(), QStringLiteral("Serial: opened"), QStringLiteral("Serial: closed")})
        textWidth = qMax(textWidth, metrics.horizontalAdvance(text));
    m_serialStatusLabel->setMinimumWidth(textWidth + 2);

    layout->addWidget(m_serialIndicator);
    layout->addWidget(m_serialStatusLabel);
    m_ui->menubar->setCornerWidget(m_cornerWidget, Qt::TopRightCorner);
}

void MainWindow::createSerialController(const QString &logDirectory, PageBuild build)
{
    m_serial = new SerialConfigPageController(
        {m_ui->comboBoxPortName, m_ui->comboBoxBaudRate, m_ui->comboBoxDataBits, m_ui->comboBoxParity,
         m_ui->comboBoxStopBits, m_ui->pushButtonOpenPort, m_ui->pushButtonGetUwbConfig, m_ui->pushButtonClearSerialRx,
         nullptr, m_ui->labelCrcErrorCount, m_ui->labelReceiveRate, m_ui->labelVersionInfo, m_ui->plainTextEditSerialRx,
         statusBar()},
        this);
    m_serial->setSampleHub(m_hub);
    m_serial->setPauseCheckBox(m_ui->checkBoxPauseSerialRx);
    m_serial->setAutoReconnectCheckBox(m_ui->checkBoxAutoReconnect);
    if (!logDirectory.isEmpty())
        m_serial->setLogApplicationDirectory(logDirectory);
    // Runs before the corner connections exist, so the corner keeps its start-up state.
    m_portsListedLater = build == PageBuild::AfterFirstShow;
    m_serial->initializeUi(m_portsListedLater ? SerialConfigPageController::FirstListing::Later
                                              : SerialConfigPageController::FirstListing::Now);
    // Also when the ports are listed later: the first window shows the remembered port and
    // baud rate, and the listing keeps the port chosen.
    app::restorePortChoice(m_ui->comboBoxPortName, m_ui->comboBoxBaudRate);

    m_modules = new SerialModuleList(m_serial, m_hub, logDirectory, this);
    m_modules->setAutoReconnectCheckBox(m_ui->checkBoxAutoReconnect);
    if (auto *pageLayout = qobject_cast<QBoxLayout *>(m_ui->groupBoxSerialRx->parentWidget()->layout()))
        pageLayout->insertWidget(pageLayout->indexOf(m_ui->groupBoxSerialRx), m_modules->widget());
    connect(m_modules, &SerialModuleList::statusMessage, statusBar(), &QStatusBar::showMessage);

    connect(m_serial, &SerialConfigPageController::serialStatusTextChanged, m_serialStatusLabel, &QLabel::setText);
    connect(m_serial, &SerialConfigPageController::serialOpenStateChanged, m_serialIndicator, [this](bool isOpened) {
        m_serialIndicator->setStyleSheet(QString::fromLatin1(kIndicatorStyle)
                                           .arg(QLatin1String(isOpened ? kIndicatorGreen : kIndicatorRed)));
        if (isOpened)
            app::rememberPortChoice(m_ui->comboBoxPortName, m_ui->comboBoxBaudRate);
    });
}

void MainWindow::createPositionController()
{
    m_position = new UwbPositionDataPageController(
        {m_ui->graphicsViewUwb2DMap, m_ui->widgetPitchDisplayContainer, m_ui->tableWidgetAnchorStatus,
         m_ui->labelRunStateValue, m_ui->labelOnlineTagsValue, m_ui->labelUpdateRateValue,
         m_ui->labelLastUpdateTimeValue, m_ui->labelPositionErrorStatsValue, m_ui->labelSelectedTagIdValue,
         m_ui->labelSelectedTagPositionValue, m_ui->labelSelectedTagDistanceValue, m_ui->labelSelectedTagQualityValue,
         m_ui->pushButtonRecordPosition, statusBar()},
        this);
    m_position->setupPage();
    // The status side is laid out wide enough for the whole peer table the page has sized, when
    // the window has room for it; on a small screen the table scrolls instead.
    QWidget *statusSide = m_ui->widgetPositionStatus;
    statusSide->setMinimumWidth(qMax(statusSide->minimumWidth(), statusSide->minimumSizeHint().width()));
    new InitialSplit(m_ui->splitterPositionPage, 1);
    // Clearing the serial page's receive data restarts the position page's CRC count with it.
    connect(m_ui->pushButtonClearSerialRx, &QPushButton::clicked, m_position,
            &UwbPositionDataPageController::resetCrcErrors);
    // Above the status panel: the peers of every open module, or of one.
    m_ui->verticalLayoutPositionStatus->insertWidget(0, m_position->moduleSelector());
    if (m_modules) {
        connect(m_modules, &SerialModuleList::modulesChanged, m_position,
                [this] { m_position->setOpenModules(m_modules->openModules()); });
        m_position->setOpenModules(m_modules->openModules());
    }
}

void MainWindow::createCurveAndPlaybackControllers()
{
    m_curves = new UwbCurveDataPageController(this);
    QWidget *curvePage = nullptr;
    if (m_ui->widgetUwbCurvePageContainer) {
        auto *curveLayout = new QVBoxLayout(m_ui->widgetUwbCurvePageContainer);
        curveLayout->setContentsMargins(0, 0, 0, 0);
        curveLayout->setSpacing(0);
        curvePage = m_curves->buildUi(m_ui->widgetUwbCurvePageContainer);
        curveLayout->addWidget(curvePage);
        scrollWhenShort(m_ui->widgetUwbCurvePageContainer);
    }
    connect(m_curves, &UwbCurveDataPageController::statusMessage, statusBar(), &QStatusBar::showMessage);

    // One controller serves both bars; every bar shows the same state.
    m_playback = new UwbPlaybackController(statusBar(), this);
    if (m_ui->widgetPositionPlaybackControls) {
        auto *barLayout = new QVBoxLayout(m_ui->widgetPositionPlaybackControls);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(0);
        barLayout->addWidget(m_playback->buildUi(m_ui->widgetPositionPlaybackControls));
    }
    if (curvePage) {
        if (auto *pageLayout = qobject_cast<QVBoxLayout *>(curvePage->layout()))
            pageLayout->insertWidget(1, m_playback->buildUi(curvePage));
    }
}

void MainWindow::scrollWhenShort(QWidget *container)
{
    // The curve page needs more height than a 600-pixel screen leaves it: in a scroll area it
    // scrolls there instead of pushing the window taller. With room to spare the area shows no
    // bars, paints nothing of its own and the page fills it as before.
    QLayout *layout = container->parentWidget() ? container->parentWidget()->layout() : nullptr;
    // Without a parent layout there is no place to swap the area into, so the container stays
    // where it is.
    if (!layout)
        return;
    auto *area = new QScrollArea(container->parentWidget());
    area->setObjectName(container->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // Lets the area stretch the container to the viewport and scroll only below its minimum size;
    // otherwise the page would keep a fixed size.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // replaceWidget() hands back the layout item that held the container, and the caller must
    // delete it. The container itself survives and is given to the area, which owns it from then
    // on.
    delete layout->replaceWidget(container, area);
    area->setWidget(container);
}

void MainWindow::connectDataPaths()
{
    connectLivePath();
    connectPlaybackPath();
}

void MainWindow::connectLivePath()
{
    // The hub decides what each page takes; live samples wait while playback mode is on. Both
    // pages keep the time the link received a sample (or the one it was recorded at).
    if (m_position) {
        m_position->setSampleHub(m_hub);
        // With several modules open the record button records each into one session folder.
        m_position->recordingControl()->setModuleLister([this] {
            return m_modules ? m_modules->openModules() : QVector<uwb::HubModule>();
        });
    }
    if (m_curves) {
        // Each module's samples are series of their own, named by its port once there are several;
        // replayed ones by the end that recorded them.
        m_curves->setModuleNamer(portNamer(m_hub));
        m_hub->subscribe(uwb::UseCurves, m_curves, [this](const uwb::HubSample &s) {
            if (!s.live)
                m_curves->addReplayedSample(s.sample, s.receivedMs);
            else if (!m_playbackActive)
                m_curves->addSample(s.sample, s.receivedMs, s.module);
        });
    }
}

void MainWindow::connectPlaybackPath()
{
    if (!m_playback)
        return;
    // Playback mode drops live samples and starts both pages afresh.
    connect(m_playback, &UwbPlaybackController::playbackModeChanged, this, [this](bool active) {
        m_playbackActive = active;
        if (m_position)
            m_position->setPlaybackMode(active);
        if (m_curves)
            m_curves->clearAll();
    });
    // A jump in time rebuilds both pages from the frames before the new position.
    connect(m_playback, &UwbPlaybackController::rebuildStarted, this, [this] {
        if (m_position)
            m_position->resetPlaybackDisplay();
        if (m_curves) {
            m_curves->suspendRefresh();
            m_curves->clearAll();
        }
    });
    if (m_curves)
        connect(m_playback, &UwbPlaybackController::rebuildFinished, m_curves,
                &UwbCurveDataPageController::resumeRefresh);
    // Replayed samples carry their recorded time; they pass whether or not playback mode is on.
    connect(m_playback, &UwbPlaybackController::sampleReady, m_hub, &uwb::SampleHub::publishReplayed);
}

void MainWindow::addStructDebugTab()
{
    auto *page = new QWidget(m_ui->tabWidget);
    page->setObjectName(QStringLiteral("tabStructDebug"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_structDebugTab = page;
    const int tabIndex = m_ui->tabWidget->addTab(page, QStringLiteral("结构体调试"));

    auto *openAction = new QAction(QStringLiteral("打开结构体调试"), this);
    openAction->setObjectName(QStringLiteral("actionOpenStructDebug"));
    m_ui->menuNavigation->addAction(openAction);
    connect(openAction, &QAction::triggered, this,
            [this, tabIndex] { showPage(tabIndex, QStringLiteral("已切换到结构体调试页")); });
}

void MainWindow::createStructDebugController()
{
    m_structDebug = new StructDebugPageController(statusBar(), this);
    m_structDebugTab->layout()->addWidget(m_structDebug->buildUi(m_structDebugTab));
    // Frames of several modules are told apart by the port each came from.
    m_structDebug->setModuleNamer(portNamer(m_hub));
    if (m_serial)
        connect(m_serial, &SerialConfigPageController::frameCut, m_structDebug, &StructDebugPageController::onFrameCut);
}

void MainWindow::createConfigController()
{
    m_config = new UwbConfigPageController({m_ui->comboBoxUwbChannel, m_ui->comboBoxUwbPrf, m_ui->comboBoxUwbDataRate,
                                            m_ui->comboBoxUwbPreamble, m_ui->lineEditTagId, m_ui->pushButtonReadUwbConfig,
                                            m_ui->pushButtonSaveUwbConfig, statusBar()},
                                           this);
    m_config->setupPage();
    if (!m_serial)
        return;
    // The page reads and writes through the selected module's client, which sends the request and
    // waits for its answer (the command line's too); the serial page's results go to others.
    m_config->setModuleSource([serial = m_serial] { return serial->selectedModule(); });
    connect(m_serial, &SerialConfigPageController::uwbConfigReadData, m_config,
            &UwbConfigPageController::onUwbConfigReadData);
    connect(m_serial, &SerialConfigPageController::uwbExtAoaRawSample, m_config,
            &UwbConfigPageController::onUwbExtAoaRawSample);
    connect(m_serial, &SerialConfigPageController::uwbExtPitchRawSample, m_config,
            &UwbConfigPageController::onUwbExtPitchRawSample);
}

void MainWindow::showPage(int index, const QString &message)
{
    m_ui->tabWidget->setCurrentIndex(index);
    statusBar()->showMessage(message, kPageMessageMs);
}

void MainWindow::connectPageActions()
{
    connect(m_ui->actionOpenPage1, &QAction::triggered, this,
            [this] { showPage(0, QStringLiteral("已切换到串口配置页")); });
    connect(m_ui->actionOpenPage2, &QAction::triggered, this,
            [this] { showPage(1, QStringLiteral("已切换到UWB定位数据页")); });
    connect(m_ui->actionOpenPage3, &QAction::triggered, this,
            [this] { showPage(2, QStringLiteral("已切换到UWB配置页")); });
    connect(m_ui->actionOpenPage4, &QAction::triggered, this,
            [this] { showPage(3, QStringLiteral("已切换到UWB曲线数据页")); });
    // Ctrl+1 … Ctrl+5 follow the navigation menu, which lists the pages in tab order; the
    // menu shows each shortcut beside its entry.
    int pageKey = 0;
    for (QAction *action : m_ui->menuNavigation->actions()) {
        if (!action->isSeparator() && pageKey < 9)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + pageKey++)));
    }
    // Quit ends the program as closing the window does; after the page entries, so it takes
    // none of their shortcuts.
    m_ui->menuNavigation->addSeparator();
    auto *quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // QKeySequence::Quit is empty on some desktops
    quit->setMenuRole(QAction::QuitRole);
    m_ui->menuNavigation->addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    m_ui->actionRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    if (m_serial)
        connect(m_ui->actionRefresh, &QAction::triggered, m_serial, &SerialConfigPageController::refreshPorts);
    connect(m_ui->actionAbout, &QAction::triggered, this, [this] {
        statusBar()->showMessage(QStringLiteral("NAVRIX：串口配置 + 定位数据显示 + UWB配置"), kAboutMessageMs);
    });
}

// ---- outputs: subscribers of the hub, set up in 工具 → 数据输出…, kept between runs

namespace {
const QLatin1String kSettingsOrganization("Kavrelo");
const QLatin1String kSettingsApplication("kavrelo");
} // namespace

void MainWindow::createOutputs()
{
    m_outputs = new uwb::LiveOutputs(*m_hub, this);
    m_outputs->setObjectName(QStringLiteral("liveOutputs"));
    m_outputsLabel = new QLabel(statusBar());
    m_outputsLabel->setObjectName(QStringLiteral("labelOutputs"));
    statusBar()->addPermanentWidget(m_outputsLabel);
    auto *action = new QAction(QStringLiteral("数据输出…"), this);
    action->setObjectName(QStringLiteral("actionOutputs"));
    m_ui->menuTools->addAction(action);
    auto *refresh = new QTimer(this);
    refresh->start(1000);
    connect(action, &QAction::triggered, this, &MainWindow::openOutputsDialog);
    connect(m_outputs, &uwb::LiveOutputs::stateChanged, this, &MainWindow::refreshOutputsLabel);
    connect(refresh, &QTimer::timeout, this, &MainWindow::refreshOutputsLabel);

    // A password not kept: the environment's, else asked for once the window is shown.
    m_outputs->setFallbackPassword(qEnvironmentVariable("KAVRELO_MQTT_PASSWORD"));
    auto *prompt = new uwb::OutputPasswordPrompt(*m_outputs, this);
    connect(prompt, &uwb::OutputPasswordPrompt::passwordKept, this, &MainWindow::saveOutputs);
    connect(prompt, &uwb::OutputPasswordPrompt::declined, this,
            [this](const QString &message) { statusBar()->showMessage(message, 6000); });

    QSettings settings(kSettingsOrganization, kSettingsApplication);
    QString error;
    if (!m_outputs->setEntries(uwb::loadOutputEntries(settings, uwb::outputPasswordFile(settings)), &error))
        statusBar()->showMessage(QStringLiteral("数据输出: %1").arg(error), 6000);
}

void MainWindow::openOutputsDialog()
{
    if (!m_outputsDialog) {
        m_outputsDialog = new uwb::OutputsDialog(*m_outputs, this);
        connect(m_outputsDialog, &uwb::OutputsDialog::entriesApplied, this, &MainWindow::saveOutputs);
    } else {
        m_outputsDialog->reload();
    }
    m_outputsDialog->show();
    m_outputsDialog->raise();
}

void MainWindow::saveOutputs()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    QString error;
    if (!uwb::saveOutputEntries(settings, m_outputs->entries(), uwb::outputPasswordFile(settings), &error))
        statusBar()->showMessage(QStringLiteral("数据输出设置未保存: %1").arg(error), 6000);
}

void MainWindow::refreshOutputsLabel()
{
    const QString text = m_outputs->summaryText();
    if (m_outputsLabel->text() != text)
        m_outputsLabel->setText(text);
    m_outputsLabel->setVisible(!text.isEmpty());
}
