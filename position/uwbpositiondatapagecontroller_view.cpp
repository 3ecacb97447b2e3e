// The map view side of the position page: view set-up, fitting, the overlay and the pitch gauge.
#include "position/uwbpositiondatapagecontroller.h"

#include "position/maprepaint.h"
#include "position/positionaccessible.h"

#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr int kToggleStatusMs = 1500;
// Scene coordinates grow downwards, so the square from -220 to 220 has the origin in its middle,
// and the rectangle from -220 to 0 below is its upper half with the origin on its bottom edge.
const QRectF kFullRect(-220, -220, 440, 440);
const QRectF kFrontHalfRect(-220, -220, 440, 220);
const char *const kTransparentLabelStyle = "QLabel{border:none;background:transparent;}";
// A transparent check box background also empties the box the style draws, so an unchecked
// box would vanish; the indicator gets its own drawing.
const char *const kTransparentCheckStyle =
    "QCheckBox{border:none;background:transparent;}"
    "QCheckBox::indicator{width:11px;height:11px;border:1px solid #94a3b8;border-radius:2px;background:#ffffff;}"
    "QCheckBox::indicator:checked{background:#2563eb;border-color:#1d4ed8;}";
} // namespace

PitchIndicatorWidget *UwbPositionDataPageController::pitchGauge() const
{
    return m_gauge;
}

QWidget *UwbPositionDataPageController::mapOverlay() const
{
    return m_overlay;
}

// Everything here hangs on the view; without one no repaint helper is made, and
// mapRepaintIntervalMs() and renderMap() both cope with that.
void UwbPositionDataPageController::setupView()
{
    if (m_view) {
        m_view->setScene(m_mapScene);
        m_view->setRenderHint(QPainter::Antialiasing, true);
        m_view->setSceneRect(kFullRect);
        m_view->setAlignment(Qt::AlignCenter);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Grid and axes are the scene's background: drawn again only when the view is resized
        // or refitted, not behind every moved peer.
        m_view->setCacheMode(QGraphicsView::CacheBackground);
        // That cache is filled with the viewport's own colour and covers every pixel it exposes:
        // filling the viewport first as well would paint each of them twice.
        m_view->viewport()->setAutoFillBackground(false);
        m_view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
        // This brings the view's Show and Resize events to eventFilter(), from which the first fit
        // and the overlay follow.
        m_view->installEventFilter(this);
        new PositionMapDescription(m_view, m_positionMap);
        // Peers repaint the strips along their lines, not the boxes round them.
        m_mapRepaint = new MapRepaint(m_view);
    }
}

// Until setupView() has made the repaint helper, the display interval stands in, which also keeps
// requestMap() from ever putting a draw off.
int UwbPositionDataPageController::mapRepaintIntervalMs() const
{
    return m_mapRepaint ? m_mapRepaint->minRepaintIntervalMs(kDisplayIntervalMs) : kDisplayIntervalMs;
}

// Requests merge into one pending draw, so several of them before a draw cost one rendering. With
// mayWait false the map is drawn at once, unless the page is hidden; then the request stays
// pending.
void UwbPositionDataPageController::requestMap(qint64 t, bool mayWait)
{
    // While a draw is pending the latest time wins: 1000 followed by 900 draws 1000. With nothing
    // pending the given time is taken as it is, even when it is earlier than the last one drawn.
    m_mapPendingT = m_mapPending ? qMax(m_mapPendingT, t) : t;
    m_mapPending = true;
    // A hidden map is drawn when it is shown again (the Show event flushes the display).
    if (isPageHidden())
        return;
    if (mayWait) {
        // Due half a display interval early: the display's own ticks come about that late.
        const qint64 since = now() - m_mapDrawnMs;
        const int interval = mapRepaintIntervalMs();
        // Were the display interval 40 ms and the map's 100 ms, a request 70 ms after the last
        // draw would wait (70 + 20 < 100) and one after 80 ms would be drawn. A negative age, from
        // a clock set back, draws at once rather than waiting for the clock to catch up.
        if (interval > kDisplayIntervalMs && since >= 0 && since + kDisplayIntervalMs / 2 < interval) {
            // Another display update comes even when the samples stop (a paused replay has no
            // refresh tick).
            scheduleDisplay();
            // The pending flag and time are left set, so the postponed draw is not lost.
            return;
        }
    }
    drawPendingMap();
}

// Does nothing when no draw is pending, so it may be called on every display update. A hidden page
// keeps its request.
void UwbPositionDataPageController::drawPendingMap()
{
    if (!m_mapPending || isPageHidden())
        return;
    m_mapPending = false;
    // Taken before rendering, so the interval runs from the start of one draw to the start of the
    // next and the rendering time counts towards it.
    m_mapDrawnMs = now();
    renderMap(m_mapPendingT);
}

void UwbPositionDataPageController::renderMap(qint64 t)
{
    // The map is rendered first and the repaint helper synced afterwards, so that it works from
    // the peers' new places.
    m_positionMap->renderMap(t, m_model.role() == PeerTableRole::Tags);
    if (m_mapRepaint)
        m_mapRepaint->sync();
}

bool UwbPositionDataPageController::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: while the view is being destroyed it is no longer a QGraphicsView.
    if (watched == m_viewObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        scheduleRefit();
    // A page shown again catches up before it is painted.
    if (watched == m_viewObject && event->type() == QEvent::Show)
        flushDisplay();
    if (watched == m_qualityLabelObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        elideQualityText();
    // The base class returns false, so the watched widgets still handle their own events.
    return QObject::eventFilter(watched, event);
}

// A window being dragged sends many resizes; the flag and the zero timer turn all those of one
// event loop pass into a single refit, run after the view has settled its size. With this object
// as context, the timer is dropped if the controller goes first.
void UwbPositionDataPageController::scheduleRefit()
{
    if (m_refitPending)
        return;
    m_refitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refit, so a resize arriving during it can schedule another.
        m_refitPending = false;
        refitView();
    });
}

// Fits the chosen scene rectangle into the view and then places the overlay. The running flag
// stops a nested call, should the changes to the view lead back here.
void UwbPositionDataPageController::refitView()
{
    if (m_refitRunning || !m_view || !m_mapScene)
        return;
    m_refitRunning = true;
    const QRectF rect = m_view360 ? kFullRect : kFrontHalfRect;
    // In the front half view the origin sits on the rectangle's bottom edge; aligning to the
    // bottom keeps it at the bottom of the view and leaves spare height above.
    m_view->setAlignment(m_view360 ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignBottom));
    m_view->setSceneRect(rect);
    m_view->fitInView(rect, Qt::KeepAspectRatio);
    layoutOverlay();
    m_refitRunning = false;
}

void UwbPositionDataPageController::buildOverlay()
{
    m_overlay = new QWidget(m_view->viewport());
    m_overlay->setObjectName(QStringLiteral("widgetMapOverlay"));
    m_overlay->setStyleSheet(QStringLiteral(
        "QWidget{background:rgba(255,255,255,220);color:#1f2937;border:1px solid #d1d5db;border-radius:4px;}"));
    auto *layout = new QHBoxLayout(m_overlay);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(6);

    auto *caption = new QLabel(QStringLiteral("网格比例"), m_overlay);
    caption->setStyleSheet(QLatin1String(kTransparentLabelStyle));

    m_gridSlider = new QSlider(Qt::Horizontal, m_overlay);
    m_gridSlider->setRange(0, uwb::kGridScaleCount - 1);
    m_gridSlider->setSingleStep(1);
    m_gridSlider->setPageStep(1);
    m_gridSlider->setTickPosition(QSlider::TicksBelow);
    m_gridSlider->setTickInterval(1);
    m_gridSlider->setFixedWidth(120);
    m_gridSlider->setValue(m_positionMap->gridIndex());
    m_gridSlider->setToolTip(QStringLiteral("仅手动调整网格比例，不会随定位结果自动变化"));

    m_gridValueLabel = new QLabel(m_overlay);
    m_gridValueLabel->setStyleSheet(QLatin1String(kTransparentLabelStyle));

    m_viewModeButton = new QPushButton(QStringLiteral("360°显示:关"), m_overlay);
    m_viewModeButton->setCheckable(true);
    m_viewModeButton->setChecked(m_view360);
    m_viewModeButton->setFixedHeight(22);

    m_angleFlipCheck = new QCheckBox(QStringLiteral("角度翻转"), m_overlay);
    m_angleFlipCheck->setChecked(m_model.angleSignFlip());
    m_angleFlipCheck->setStyleSheet(QLatin1String(kTransparentCheckStyle));

    m_pitchCheck = new QCheckBox(QStringLiteral("俯仰角"), m_overlay);
    m_pitchCheck->setChecked(m_pitchDisplay);
    m_pitchCheck->setToolTip(QStringLiteral("显示或隐藏地图左上角的俯仰角仪表"));
    m_pitchCheck->setStyleSheet(QLatin1String(kTransparentCheckStyle));

    layout->addWidget(caption);
    layout->addWidget(m_gridSlider);
    layout->addWidget(m_gridValueLabel);
    layout->addWidget(m_viewModeButton);
    layout->addWidget(m_angleFlipCheck);
    layout->addWidget(m_pitchCheck);

    // After the view-mode button, which stays the overlay's first button.
    m_fitAllButton = new QPushButton(QStringLiteral("适应全部"), m_overlay);
    m_fitAllButton->setObjectName(QStringLiteral("pushButtonFitAll"));
    m_fitAllButton->setToolTip(QStringLiteral("选择能显示所有节点的网格比例"));
    m_fitAllButton->setFixedHeight(22);
    layout->addWidget(m_fitAllButton);
    connect(m_fitAllButton, &QPushButton::clicked, this, &UwbPositionDataPageController::onFitAllClicked);

    connect(m_gridSlider, &QSlider::valueChanged, this, &UwbPositionDataPageController::onPrecisionSliderValueChanged);
    connect(m_viewModeButton, &QPushButton::toggled, this, &UwbPositionDataPageController::onViewModeToggleClicked);
    connect(m_angleFlipCheck, &QCheckBox::toggled, this, &UwbPositionDataPageController::onAngleSignFlipToggled);
    connect(m_pitchCheck, &QCheckBox::toggled, this, &UwbPositionDataPageController::onPitchDisplayToggled);
}

// Builds the overlay on first use and puts it in the top right corner, 8 pixels from both edges:
// in an 800 pixel viewport a 420 pixel panel starts at x = 372. It must run again when the
// viewport's width or the scale text changes.
void UwbPositionDataPageController::layoutOverlay()
{
    if (!m_view || !m_view->viewport())
        return;
    if (!m_overlay)
        buildOverlay();
    m_gridValueLabel->setText(uwb::gridScaleText(m_positionMap->gridIndex()));
    // The size follows the scale text just set and has to be known before the position is worked
    // out from the right edge.
    m_overlay->adjustSize();
    m_overlay->move(m_view->viewport()->width() - m_overlay->width() - 8, 8);
    m_overlay->show();
    m_overlay->raise();
    placePitchGauge();
}

// Takes any index, clamped into range. An unchanged index ends here unless forced; forcing sets it
// again and lays the overlay out anew.
void UwbPositionDataPageController::applyGridScale(int index, bool force)
{
    index = uwb::clampGridIndex(index);
    if (index == m_positionMap->gridIndex() && !force)
        return;
    m_positionMap->setGridIndex(index);
    if (m_gridSlider && m_gridSlider->value() != index) {
        // Without the blocker the slider would report the new value and
        // onPrecisionSliderValueChanged() would apply the same index a second time.
        const QSignalBlocker blocker(m_gridSlider);
        m_gridSlider->setValue(index);
    }
    layoutOverlay();
}

void UwbPositionDataPageController::onPrecisionSliderValueChanged(int value)
{
    if (value >= 0 && value < uwb::kGridScaleCount)
        applyGridScale(value, true);
}

void UwbPositionDataPageController::onFitAllClicked()
{
    // Half the shown square, less a margin so that a dot at the edge is whole.
    constexpr double kFitHalfExtent = 200.0;
    // The time of the latest map: the clock's live, the samples' own while replaying.
    const int index = uwb::gridIndexToFit(m_positionMap->activePositions(m_mapPendingT), kFitHalfExtent);
    if (index < 0) {
        showStatus(QStringLiteral("没有在线节点"), kToggleStatusMs);
        return;
    }
    applyGridScale(index, true);
    // Drawn at the new scale now, not at the next sample.
    renderMap(m_mapPendingT);
    showStatus(QStringLiteral("网格比例：%1").arg(uwb::gridScaleText(index)), kToggleStatusMs);
}

void UwbPositionDataPageController::onViewModeToggleClicked(bool checked)
{
    m_view360 = checked;
    if (m_viewModeButton)
        m_viewModeButton->setText(checked ? QStringLiteral("360°显示:开") : QStringLiteral("360°显示:关"));
    scheduleRefit();
}

// The model must have the new sign before the pitch is pushed again, so the gauge need not wait
// for another sample.
void UwbPositionDataPageController::onAngleSignFlipToggled(bool checked)
{
    m_model.setAngleSignFlip(checked);
    pushPitch();
    showStatus(checked ? QStringLiteral("角度翻转已开启") : QStringLiteral("角度翻转已关闭"), kToggleStatusMs);
}

void UwbPositionDataPageController::onPitchDisplayToggled(bool checked)
{
    m_pitchDisplay = checked;
    placePitchGauge();
    showStatus(checked ? QStringLiteral("俯仰角显示已开启") : QStringLiteral("俯仰角显示已关闭"), kToggleStatusMs);
}

// Creates the gauge on first use and then only shows, hides and places it, so it can be called
// after every layout or toggle. Without a container there is no gauge.
void UwbPositionDataPageController::placePitchGauge()
{
    if (!m_pitchContainer)
        return;
    if (!m_gauge) {
        m_gauge = new PitchIndicatorWidget(m_pitchContainer);
        m_gauge->setObjectName(QStringLiteral("pitchIndicatorWidget"));
        m_gauge->setFixedSize(500, 100);
        m_gauge->setAttribute(Qt::WA_TranslucentBackground, true);
        // Clicks and drags on the gauge go to what lies beneath it.
        m_gauge->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // A new gauge has missed earlier pushes, so it is given the current pitch straight away.
        pushPitch();
    }
    m_pitchContainer->setVisible(m_pitchDisplay);
    m_gauge->setVisible(m_pitchDisplay);
    m_gauge->move(12, 2);
    if (m_pitchDisplay)
        m_gauge->raise();
}
