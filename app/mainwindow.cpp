/*
 * Builds the window in a fixed order: form texts and layout first, then the controllers, which are
 * handed the form's widgets, and the connections once both ends exist. Samples reach the position
 * and curve pages by two routes, live from the serial controller and replayed from the playback
 * controller, and playbackActive shuts the live one. Configuration requests and their results
 * travel between the config and serial controllers by signals alone. The struct page is added in
 * code, so its tab and menu entry must exist before pages are attached for painting and shortcuts
 * are numbered.
 */
#include "app/mainwindow.h"

#include "ui_mainwindow.h"
#include "app/initialsplit.h"
#include "app/opaquetabpages.h"
#include "app/tablayoutgate.h"
#include "serial/serialconfigpagecontroller.h"
#include "inspect/structdebugpagecontroller.h"
#include "config/uwbconfigpagecontroller.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "playback/uwbplaybackcontroller.h"
#include "link/rangingsample.h"

#include <QAction>
#include <QDateTime>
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

namespace {
constexpr int kPageMessageMs = 1500;
constexpr int kAboutMessageMs = 2000;
// The %1 takes the colour, so a change of state sets the whole style sheet again with another
// colour.
const char *const kIndicatorStyle = "QLabel { border-radius: 5px; background-color: %1; }";
const char *const kIndicatorRed = "#dc2626";
const char *const kIndicatorGreen = "#16a34a";
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QString(), parent)
{
}

// The steps depend on each other. The corner labels must exist before the serial controller is
// connected to them, and the serial and playback controllers before connectDataPaths(), which
// silently connects nothing for a null one.
MainWindow::MainWindow(const QString &logDirectory, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // Comes first because the later steps reach their widgets through ui, whose pointers are set
    // here.
    ui->setupUi(this);
    playbackActive = false;

    // 1400 x 700, or the screen's free area where that is smaller (a laptop, a scaled screen).
    resize(startSize(screen() ? screen()->availableSize() : QSize()));
    setWindowTitle(QStringLiteral("Kavrelo"));
    applyTexts();
    applyPositionPageLayout();
    buildCornerWidget();

    createSerialController(logDirectory);
    createPositionController();
    createCurveAndPlaybackControllers();
    connectDataPaths();
    createStructDebugController();
    createConfigController();
    // Runs after createStructDebugController() has added its menu entry; any earlier and that page
    // would get no shortcut.
    connectPageActions();

    // Created after the last tab was added, since attachPages() takes only the pages present when
    // it is called. A page added later would need another call.
    auto *opaquePages = new OpaqueTabPages(ui->tabWidget);
    opaquePages->setObjectName(QStringLiteral("opaqueTabPages"));
    opaquePages->attachPages();
    new TabLayoutGate(ui->tabWidget);
    // Messages change many times a second while frames stream; a status bar that fills its own
    // background (the window's colour) repaints alone instead of the whole window behind it.
    statusBar()->setAutoFillBackground(true);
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
    // Frees only the struct of pointers. The widgets it names are children of the window and are
    // deleted by the base class afterwards.
    delete ui;
}

void MainWindow::applyTexts()
{
    // These indices are the ones connectPageActions() passes to showPage(), so a change in the
    // form's tab order has to be made in both places.
    ui->tabWidget->setTabText(0, QStringLiteral("串口配置"));
    ui->tabWidget->setTabText(1, QStringLiteral("UWB定位数据"));
    ui->tabWidget->setTabText(2, QStringLiteral("UWB配置"));
    ui->tabWidget->setTabText(3, QStringLiteral("UWB曲线数据"));

    ui->menuNavigation->setTitle(QStringLiteral("导航"));
    ui->menuTools->setTitle(QStringLiteral("工具"));
    ui->menuHelp->setTitle(QStringLiteral("帮助"));

    ui->actionOpenPage1->setText(QStringLiteral("打开串口配置"));
    ui->actionOpenPage2->setText(QStringLiteral("打开UWB定位数据"));
    ui->actionOpenPage3->setText(QStringLiteral("打开UWB配置"));
    ui->actionOpenPage4->setText(QStringLiteral("打开UWB曲线数据"));
    ui->actionRefresh->setText(QStringLiteral("刷新"));
    ui->actionAbout->setText(QStringLiteral("关于"));
}

void MainWindow::applyPositionPageLayout()
{
    // The heading keeps its own height and the second row of the page layout, the only one given a
    // stretch here, takes the spare space.
    ui->labelPositionOverview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui->labelPositionOverview->setMaximumHeight(24);
    ui->verticalLayoutPage2->setStretch(0, 0);
    ui->verticalLayoutPage2->setStretch(1, 1);

    // The fixed spacer at the right end balances the record button so the tips label stays centred.
    QHBoxLayout *row = ui->horizontalLayoutPage2Buttons;
    // Searched from the right because only the last fixed spacer is the balancing one; the break
    // leaves any other alone. spacerItem() is null for widgets and nested layouts, hence the test.
    for (int i = row->count() - 1; i >= 0; --i) {
        QSpacerItem *spacer = row->itemAt(i)->spacerItem();
        if (spacer && spacer->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
            // The width comes from the button's size hint, so it follows the font and style in use
            // at start-up. It is not updated if the button's text changes later.
            spacer->changeSize(ui->pushButtonRecordPosition->sizeHint().width(), 0,
                               QSizePolicy::Fixed, QSizePolicy::Minimum);
            break;
        }
    }
    // A layout does not notice changeSize() on a spacer it already holds; without this it could go
    // on using the old width.
    row->invalidate();

    ui->widgetPositionStatus->setMinimumWidth(360);
    // This is Qt's QWIDGETSIZE_MAX, which means no upper limit, so any maximum set in the form is
    // lifted.
    ui->widgetPositionStatus->setMaximumWidth(16777215);
    // The factors weigh how later resizes are shared between the panes, in favour of the first.
    // The starting widths come from the InitialSplit made in createPositionController().
    ui->splitterPositionPage->setStretchFactor(0, 7);
    ui->splitterPositionPage->setStretchFactor(1, 3);
}

void MainWindow::buildCornerWidget()
{
    cornerWidget = new QWidget(this);
    auto *layout = new QHBoxLayout(cornerWidget);
    layout->setContentsMargins(4, 0, 8, 0);
    layout->setSpacing(6);

    serialIndicator = new QLabel(cornerWidget);
    serialIndicator->setObjectName(QStringLiteral("labelSerialIndicator"));
    // Ten pixels square with the style's corner radius of 5 makes a round dot.
    serialIndicator->setFixedSize(10, 10);
    // Starts red, the closed colour, to match the label's first text; serialOpenStateChanged
    // recolours it later.
    serialIndicator->setStyleSheet(QString::fromLatin1(kIndicatorStyle).arg(QLatin1String(kIndicatorRed)));

    serialStatusLabel = new QLabel(QStringLiteral("串口：未打开"), cornerWidget);
    serialStatusLabel->setObjectName(QStringLiteral("labelSerialStatus"));
    serialStatusLabel->setStyleSheet(QStringLiteral("QLabel { color: #1f2937; font-weight: 600; }"));
    // The menu bar sizes its corner once, so reserve room for the longest state text up front.
    serialStatusLabel->ensurePolished();
    // Read only after the label is polished, so the semi-bold weight from its style sheet is in
    // the metrics. Measured with the plain font, the reserved width could be too small.
    const QFontMetrics metrics(serialStatusLabel->font());
    int textWidth = 0;
    // Measures the start-up text and both state texts and keeps the widest. A new, longer state
    // text has to be added here to get its room.
    for (const QString &text : {serialStatusLabel->text(), QStringLiteral("Serial: opened"), QStringLiteral("Serial: closed")})
        textWidth = qMax(textWidth, metrics.horizontalAdvance(text));
    serialStatusLabel->setMinimumWidth(textWidth + 2);

    layout->addWidget(serialIndicator);
    layout->addWidget(serialStatusLabel);
    ui->menubar->setCornerWidget(cornerWidget, Qt::TopRightCorner);
}

void MainWindow::createSerialController(const QString &logDirectory)
{
    serial = new SerialConfigPageController(
        ui->comboBoxPortName, ui->comboBoxBaudRate, ui->comboBoxDataBits, ui->comboBoxParity, ui->comboBoxStopBits,
        ui->pushButtonOpenPort, ui->pushButtonGetUwbConfig, ui->pushButtonClearSerialRx, nullptr,
        ui->labelCrcErrorCount, ui->labelReceiveRate, ui->labelVersionInfo, ui->plainTextEditSerialRx, statusBar(),
        this);
    // The check boxes and the log folder are handed over before initializeUi(), so the controller
    // has them from the start.
    serial->setPauseCheckBox(ui->checkBoxPauseSerialRx);
    serial->setAutoReconnectCheckBox(ui->checkBoxAutoReconnect);
    if (!logDirectory.isEmpty())
        serial->setLogApplicationDirectory(logDirectory);
    // Runs before the corner connections exist, so the corner keeps its start-up state.
    serial->initializeUi();

    // The controller sends the finished text and the label shows it as it comes; nothing in this
    // class words the state.
    connect(serial, &SerialConfigPageController::serialStatusTextChanged, serialStatusLabel, &QLabel::setText);
    // The indicator is the context object, so the connection ends with it and the handler cannot
    // run on a deleted label.
    connect(serial, &SerialConfigPageController::serialOpenStateChanged, serialIndicator, [this](bool isOpened) {
        serialIndicator->setStyleSheet(QString::fromLatin1(kIndicatorStyle)
                                           .arg(QLatin1String(isOpened ? kIndicatorGreen : kIndicatorRed)));
    });
}

void MainWindow::createPositionController()
{
    position = new UwbPositionDataPageController(
        ui->graphicsViewUwb2DMap, ui->widgetPitchDisplayContainer, ui->tableWidgetAnchorStatus,
        ui->labelRunStateValue, ui->labelOnlineTagsValue, ui->labelUpdateRateValue, ui->labelLastUpdateTimeValue,
        ui->labelPositionErrorStatsValue, ui->labelSelectedTagIdValue, ui->labelSelectedTagPositionValue,
        ui->labelSelectedTagDistanceValue, ui->labelSelectedTagQualityValue, ui->pushButtonRecordPosition,
        statusBar(), this);
    // Has to come before the width is read below, because the size hint depends on the table this
    // call sets up.
    position->setupPage();
    // The status side is laid out wide enough for the whole peer table the page has sized, when
    // the window has room for it; on a small screen the table scrolls instead.
    QWidget *statusSide = ui->widgetPositionStatus;
    // Only ever raises the minimum: with 360 from applyPositionPageLayout(), a hint of 520 gives
    // 520 and a hint of 300 leaves 360.
    statusSide->setMinimumWidth(qMax(statusSide->minimumWidth(), statusSide->minimumSizeHint().width()));
    // Needs no pointer here: the splitter owns it and it deletes itself after the first layout.
    // Side 1 is the status side.
    new InitialSplit(ui->splitterPositionPage, 1);
    // Clearing the serial page's receive data restarts the position page's CRC count with it.
    connect(ui->pushButtonClearSerialRx, &QPushButton::clicked, position,
            &UwbPositionDataPageController::resetCrcErrors);
}

void MainWindow::createCurveAndPlaybackControllers()
{
    curves = new UwbCurveDataPageController(this);
    // Stays null when the form has no curve container, and the playback bar further down is then
    // left out of that page.
    QWidget *curvePage = nullptr;
    if (ui->widgetUwbCurvePageContainer) {
        auto *curveLayout = new QVBoxLayout(ui->widgetUwbCurvePageContainer);
        curveLayout->setContentsMargins(0, 0, 0, 0);
        curveLayout->setSpacing(0);
        curvePage = curves->buildUi(ui->widgetUwbCurvePageContainer);
        curveLayout->addWidget(curvePage);
        // Called once the page is in its container, which then moves into the scroll area as a
        // whole.
        scrollWhenShort(ui->widgetUwbCurvePageContainer);
    }
    connect(curves, &UwbCurveDataPageController::statusMessage, statusBar(), &QStatusBar::showMessage);

    // One controller serves both bars; every bar shows the same state.
    playback = new UwbPlaybackController(statusBar(), this);
    if (ui->widgetPositionPlaybackControls) {
        auto *barLayout = new QVBoxLayout(ui->widgetPositionPlaybackControls);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(0);
        barLayout->addWidget(playback->buildUi(ui->widgetPositionPlaybackControls));
    }
    if (curvePage) {
        // Index 1 puts the bar right after the page's first item. A page whose layout is not a
        // QVBoxLayout gets no bar.
        if (auto *pageLayout = qobject_cast<QVBoxLayout *>(curvePage->layout()))
            pageLayout->insertWidget(1, playback->buildUi(curvePage));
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

// The flag is tested as each sample arrives, not at connection time, so entering or leaving
// playback needs no reconnecting. Samples that arrive during playback are dropped for both pages,
// not kept for later.
void MainWindow::connectLivePath()
{
    if (!serial)
        return;
    // Live samples: the position page sees every one; the curve page only measured distances.
    connect(serial, &SerialConfigPageController::rangingSampleReceived, this, [this](const uwb::RangingSample &s) {
        if (playbackActive)
            return;
        // Recorded at the time the link received it, however late this thread got it.
        if (position)
            position->onLiveSample(s, serial->sampleReceivedMs());
        if (curves && uwb::isCurveSample(s))
            curves->addSample(s, QDateTime::currentMSecsSinceEpoch());
    });
}

void MainWindow::connectPlaybackPath()
{
    if (!playback)
        return;
    // Playback mode drops live samples and starts both pages afresh.
    connect(playback, &UwbPlaybackController::playbackModeChanged, this, [this](bool active) {
        // This is the flag the live handler tests, so leaving playback lets live samples through
        // again.
        playbackActive = active;
        if (position)
            position->setPlaybackMode(active);
        // Runs on leaving playback as well as on entering, so points drawn before the switch do
        // not stay among those that follow.
        if (curves)
            curves->clearAll();
    });
    // A jump in time rebuilds both pages from the frames before the new position.
    connect(playback, &UwbPlaybackController::rebuildStarted, this, [this] {
        if (position)
            position->resetPlaybackDisplay();
        // The refresh is suspended while the earlier frames are fed in again, and rebuildFinished
        // resumes it. Both signals are needed: without the second the curves would stay suspended.
        if (curves) {
            curves->suspendRefresh();
            curves->clearAll();
        }
    });
    if (curves)
        connect(playback, &UwbPlaybackController::rebuildFinished, curves, &UwbCurveDataPageController::resumeRefresh);
    // Replayed samples carry their recorded time; they pass whether or not playback mode is on.
    connect(playback, &UwbPlaybackController::sampleReady, this,
            [this](const uwb::RangingSample &s, qlonglong sampleMs, bool updatePosition) {
                // The sender decides per sample whether the position page sees it; the curves take
                // every curve sample regardless, so their history stays complete.
                if (updatePosition && position)
                    position->onPlaybackSample(s, sampleMs);
                if (curves && uwb::isCurveSample(s))
                    curves->addSample(s, sampleMs);
            });
}

void MainWindow::createStructDebugController()
{
    structDebug = new StructDebugPageController(statusBar(), this);
    auto *page = new QWidget(ui->tabWidget);
    page->setObjectName(QStringLiteral("tabStructDebug"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(structDebug->buildUi(page));
    // The index is captured by value in the action's handler, so it holds only while no tab is
    // inserted, moved or removed before this one.
    const int tabIndex = ui->tabWidget->addTab(page, QStringLiteral("结构体调试"));

    auto *openAction = new QAction(QStringLiteral("打开结构体调试"), this);
    openAction->setObjectName(QStringLiteral("actionOpenStructDebug"));
    ui->menuNavigation->addAction(openAction);
    connect(openAction, &QAction::triggered, this,
            [this, tabIndex] { showPage(tabIndex, QStringLiteral("已切换到结构体调试页")); });

    // Struct frames go straight to the page and are not held back by playbackActive, so it keeps
    // receiving them during playback.
    if (serial)
        connect(serial, &SerialConfigPageController::uwbStructFrameReceived, structDebug,
                &StructDebugPageController::onStructFrameReceived);
}

void MainWindow::createConfigController()
{
    config = new UwbConfigPageController(ui->comboBoxUwbChannel, ui->comboBoxUwbPrf, ui->comboBoxUwbDataRate,
                                         ui->comboBoxUwbPreamble, ui->lineEditTagId, ui->pushButtonReadUwbConfig,
                                         ui->pushButtonSaveUwbConfig, statusBar(), this);
    config->setupPage();
    // Without a serial controller the page is still set up, but its requests go nowhere.
    if (!serial)
        return;
    // Requests go out to the serial controller here, and the connections below bring results, data
    // and raw samples back. The two controllers hold no pointer to each other.
    connect(config, &UwbConfigPageController::requestReadConfig, serial, &SerialConfigPageController::requestUwbConfig);
    connect(config, &UwbConfigPageController::requestApplyConfigPacket, serial,
            &SerialConfigPageController::applyUwbConfigPacket);
    connect(serial, &SerialConfigPageController::uwbConfigReadResult, config,
            &UwbConfigPageController::onUwbConfigReadResult);
    connect(serial, &SerialConfigPageController::uwbConfigSetResult, config,
            &UwbConfigPageController::onUwbConfigSetResult);
    connect(serial, &SerialConfigPageController::uwbConfigReadData, config,
            &UwbConfigPageController::onUwbConfigReadData);
    connect(serial, &SerialConfigPageController::uwbExtAoaRawSample, config,
            &UwbConfigPageController::onUwbExtAoaRawSample);
    connect(serial, &SerialConfigPageController::uwbExtPitchRawSample, config,
            &UwbConfigPageController::onUwbExtPitchRawSample);
}

// Menu actions and their shortcuts end here. The message goes with them only: a click on the tab
// itself changes the page without it.
void MainWindow::showPage(int index, const QString &message)
{
    ui->tabWidget->setCurrentIndex(index);
    statusBar()->showMessage(message, kPageMessageMs);
}

// Covers the form's four page actions; the struct page's action was connected where it was
// created.
void MainWindow::connectPageActions()
{
    connect(ui->actionOpenPage1, &QAction::triggered, this,
            [this] { showPage(0, QStringLiteral("已切换到串口配置页")); });
    connect(ui->actionOpenPage2, &QAction::triggered, this,
            [this] { showPage(1, QStringLiteral("已切换到UWB定位数据页")); });
    connect(ui->actionOpenPage3, &QAction::triggered, this,
            [this] { showPage(2, QStringLiteral("已切换到UWB配置页")); });
    connect(ui->actionOpenPage4, &QAction::triggered, this,
            [this] { showPage(3, QStringLiteral("已切换到UWB曲线数据页")); });
    // Ctrl+1 … Ctrl+5 follow the navigation menu, which lists the pages in tab order; the
    // menu shows each shortcut beside its entry.
    int pageKey = 0;
    // The count moves on only for real entries, so separators use up no digit: the first entry
    // gets Ctrl+1 and the fifth Ctrl+5. A tenth entry would get no shortcut, as the digits end at
    // 9.
    for (QAction *action : ui->menuNavigation->actions()) {
        if (!action->isSeparator() && pageKey < 9)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + pageKey++)));
    }
    ui->actionRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    if (serial)
        connect(ui->actionRefresh, &QAction::triggered, serial, &SerialConfigPageController::refreshPorts);
    connect(ui->actionAbout, &QAction::triggered, this, [this] {
        statusBar()->showMessage(QStringLiteral("NAVRIX：串口配置 + 定位数据显示 + UWB配置"), kAboutMessageMs);
    });
}
