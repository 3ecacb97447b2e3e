#include "position/positionmapview.h"

#include "position/mapgridscene.h"

#include "position/maprepaint.h"
#include "position/positionaccessible.h"

#include "position/pitchindicatorwidget.h"
#include "position/positioncore.h"
#include "position/positionmap.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

namespace {
constexpr int kToggleStatusMs = 1500;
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

PositionMapView::PositionMapView(const Widgets &w, int displayIntervalMs, QObject *parent)
    : QObject(parent)
    , m_view(w.map)
    , m_viewObject(w.map)
    , m_pitchContainer(w.pitchContainer)
    , m_displayIntervalMs(displayIntervalMs)
    , m_scene(new MapGridScene(this))
    , m_map(new PositionMap(m_scene))
    , m_pitchX100(uwb::kAngleAbsent)
{
    // Peer items move on every sample; an index would only be rebuilt again and again.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
}

PositionMapView::~PositionMapView()
{
    // The view may already be gone; the scene (a child) goes after the peers' state.
    delete m_repaint;
    delete m_map;
}

void PositionMapView::setup()
{
    if (m_pitchContainer)
        m_pitchContainer->hide();
    if (m_view) {
        m_view->setScene(m_scene);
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
        m_view->installEventFilter(this);
        new PositionMapDescription(m_view, m_map);
        // Peers repaint the strips along their lines, not the boxes round them.
        m_repaint = new MapRepaint(m_view);
    }
    refitView();
}

int PositionMapView::repaintIntervalMs() const
{
    return m_repaint ? m_repaint->minRepaintIntervalMs(m_displayIntervalMs) : m_displayIntervalMs;
}

bool PositionMapView::isHidden() const
{
    return m_view && m_view->window()->isVisible() && !m_view->isVisible();
}

bool PositionMapView::request(qint64 t, bool mayWait, qint64 nowMs)
{
    m_pendingT = m_pending ? qMax(m_pendingT, t) : t;
    m_pending = true;
    // A hidden map is drawn when it is shown again (the Show event flushes the display).
    if (isHidden())
        return false;
    if (mayWait) {
        // Due half a display interval early: the display's own ticks come about that late.
        const qint64 since = nowMs - m_drawnMs;
        const int interval = repaintIntervalMs();
        if (interval > m_displayIntervalMs && since >= 0 && since + m_displayIntervalMs / 2 < interval) {
            // Another display update comes even when the samples stop (a paused replay has no
            // refresh tick).
            return true;
        }
    }
    drawPending(nowMs);
    return false;
}

void PositionMapView::drawPending(qint64 nowMs)
{
    if (!m_pending || isHidden())
        return;
    m_pending = false;
    m_drawnMs = nowMs;
    render(m_pendingT);
}

void PositionMapView::render(qint64 t)
{
    m_map->renderMap(t, m_tagsRole);
    if (m_repaint)
        m_repaint->sync();
}

void PositionMapView::clearPeers()
{
    m_map->clearPeers();
    if (m_repaint)
        m_repaint->sync();
}

void PositionMapView::setPitch(qint32 pitchX100, const QString &source, bool signFlip)
{
    m_pitchX100 = pitchX100;
    m_pitchSource = source;
    m_pitchFlip = signFlip;
    pushPitch();
}

void PositionMapView::pushPitch()
{
    if (m_gauge)
        m_gauge->setPitch(m_pitchX100, m_pitchSource, m_pitchFlip);
}

bool PositionMapView::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: while the view is being destroyed it is no longer a QGraphicsView.
    if (watched == m_viewObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        scheduleRefit();
    if (watched == m_viewObject && event->type() == QEvent::Show)
        emit shown();
    return QObject::eventFilter(watched, event);
}

void PositionMapView::scheduleRefit()
{
    if (m_refitPending)
        return;
    m_refitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refitPending = false;
        refitView();
    });
}

void PositionMapView::refitView()
{
    if (m_refitRunning || !m_view || !m_scene)
        return;
    m_refitRunning = true;
    const QRectF rect = m_view360 ? kFullRect : kFrontHalfRect;
    m_view->setAlignment(m_view360 ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignBottom));
    m_view->setSceneRect(rect);
    m_view->fitInView(rect, Qt::KeepAspectRatio);
    layoutOverlay();
    m_refitRunning = false;
}

void PositionMapView::buildOverlay()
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
    m_gridSlider->setValue(m_map->gridIndex());
    m_gridSlider->setToolTip(QStringLiteral("仅手动调整网格比例，不会随定位结果自动变化"));

    m_gridValueLabel = new QLabel(m_overlay);
    m_gridValueLabel->setStyleSheet(QLatin1String(kTransparentLabelStyle));

    m_viewModeButton = new QPushButton(QStringLiteral("360°显示:关"), m_overlay);
    m_viewModeButton->setCheckable(true);
    m_viewModeButton->setChecked(m_view360);
    m_viewModeButton->setFixedHeight(22);

    m_angleFlipCheck = new QCheckBox(QStringLiteral("角度翻转"), m_overlay);
    m_angleFlipCheck->setChecked(m_pitchFlip);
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
    connect(m_fitAllButton, &QPushButton::clicked, this, &PositionMapView::onFitAllClicked);

    connect(m_gridSlider, &QSlider::valueChanged, this, &PositionMapView::onPrecisionSliderValueChanged);
    connect(m_viewModeButton, &QPushButton::toggled, this, &PositionMapView::onViewModeToggleClicked);
    connect(m_angleFlipCheck, &QCheckBox::toggled, this, &PositionMapView::angleSignFlipToggled);
    connect(m_pitchCheck, &QCheckBox::toggled, this, &PositionMapView::onPitchDisplayToggled);
}

void PositionMapView::layoutOverlay()
{
    if (!m_view || !m_view->viewport())
        return;
    if (!m_overlay)
        buildOverlay();
    m_gridValueLabel->setText(uwb::gridScaleText(m_map->gridIndex()));
    m_overlay->adjustSize();
    m_overlay->move(m_view->viewport()->width() - m_overlay->width() - 8, 8);
    m_overlay->show();
    m_overlay->raise();
    placePitchGauge();
}

void PositionMapView::applyGridScale(int index, bool force)
{
    index = uwb::clampGridIndex(index);
    if (index == m_map->gridIndex() && !force)
        return;
    m_map->setGridIndex(index);
    if (m_gridSlider && m_gridSlider->value() != index) {
        const QSignalBlocker blocker(m_gridSlider);
        m_gridSlider->setValue(index);
    }
    layoutOverlay();
}

void PositionMapView::onPrecisionSliderValueChanged(int value)
{
    if (value >= 0 && value < uwb::kGridScaleCount)
        applyGridScale(value, true);
}

void PositionMapView::onFitAllClicked()
{
    // Half the shown square, less a margin so that a dot at the edge is whole.
    constexpr double kFitHalfExtent = 200.0;
    // The time of the latest map: the clock's live, the samples' own while replaying.
    const int index = uwb::gridIndexToFit(m_map->activePositions(m_pendingT), kFitHalfExtent);
    if (index < 0) {
        emit statusMessage(QStringLiteral("没有在线节点"), kToggleStatusMs);
        return;
    }
    applyGridScale(index, true);
    // Drawn at the new scale now, not at the next sample.
    render(m_pendingT);
    emit statusMessage(QStringLiteral("网格比例：%1").arg(uwb::gridScaleText(index)), kToggleStatusMs);
}

void PositionMapView::onViewModeToggleClicked(bool checked)
{
    m_view360 = checked;
    if (m_viewModeButton)
        m_viewModeButton->setText(checked ? QStringLiteral("360°显示:开") : QStringLiteral("360°显示:关"));
    scheduleRefit();
}

void PositionMapView::onPitchDisplayToggled(bool checked)
{
    m_pitchDisplay = checked;
    placePitchGauge();
    emit statusMessage(checked ? QStringLiteral("俯仰角显示已开启") : QStringLiteral("俯仰角显示已关闭"), kToggleStatusMs);
}

void PositionMapView::placePitchGauge()
{
    if (!m_pitchContainer)
        return;
    if (!m_gauge) {
        m_gauge = new PitchIndicatorWidget(m_pitchContainer);
        m_gauge->setObjectName(QStringLiteral("pitchIndicatorWidget"));
        m_gauge->setFixedSize(500, 100);
        m_gauge->setAttribute(Qt::WA_TranslucentBackground, true);
        m_gauge->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        pushPitch();
    }
    m_pitchContainer->setVisible(m_pitchDisplay);
    m_gauge->setVisible(m_pitchDisplay);
    m_gauge->move(12, 2);
    if (m_pitchDisplay)
        m_gauge->raise();
}
