// The map view side of the position page: view set-up, fitting, the overlay and the pitch gauge.
#include "position/uwbpositiondatapagecontroller.h"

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
    return gauge;
}

QWidget *UwbPositionDataPageController::mapOverlay() const
{
    return overlay;
}

void UwbPositionDataPageController::setupView()
{
    if (view) {
        view->setScene(mapScene);
        view->setRenderHint(QPainter::Antialiasing, true);
        view->setSceneRect(kFullRect);
        view->setAlignment(Qt::AlignCenter);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Grid and axes are the scene's background: drawn again only when the view is resized
        // or refitted, not behind every moved peer.
        view->setCacheMode(QGraphicsView::CacheBackground);
        // That cache is filled with the viewport's own colour and covers every pixel it exposes:
        // filling the viewport first as well would paint each of them twice.
        view->viewport()->setAutoFillBackground(false);
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
        view->installEventFilter(this);
        new PositionMapDescription(view, positionMap);
    }
}

void UwbPositionDataPageController::renderMap(qint64 t)
{
    positionMap->renderMap(t, model.role() == PeerTableRole::Tags);
}

bool UwbPositionDataPageController::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: while the view is being destroyed it is no longer a QGraphicsView.
    if (watched == viewObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        scheduleRefit();
    // A page shown again catches up before it is painted.
    if (watched == viewObject && event->type() == QEvent::Show)
        flushDisplay();
    if (watched == qualityLabelObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        elideQualityText();
    return QObject::eventFilter(watched, event);
}

void UwbPositionDataPageController::scheduleRefit()
{
    if (refitPending)
        return;
    refitPending = true;
    QTimer::singleShot(0, this, [this] {
        refitPending = false;
        refitView();
    });
}

void UwbPositionDataPageController::refitView()
{
    if (refitRunning || !view || !mapScene)
        return;
    refitRunning = true;
    const QRectF rect = view360 ? kFullRect : kFrontHalfRect;
    view->setAlignment(view360 ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignBottom));
    view->setSceneRect(rect);
    view->fitInView(rect, Qt::KeepAspectRatio);
    layoutOverlay();
    refitRunning = false;
}

void UwbPositionDataPageController::buildOverlay()
{
    overlay = new QWidget(view->viewport());
    overlay->setObjectName(QStringLiteral("widgetMapOverlay"));
    overlay->setStyleSheet(QStringLiteral(
        "QWidget{background:rgba(255,255,255,220);color:#1f2937;border:1px solid #d1d5db;border-radius:4px;}"));
    auto *layout = new QHBoxLayout(overlay);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(6);

    auto *caption = new QLabel(QStringLiteral("网格比例"), overlay);
    caption->setStyleSheet(QLatin1String(kTransparentLabelStyle));

    gridSlider = new QSlider(Qt::Horizontal, overlay);
    gridSlider->setRange(0, uwb::kGridScaleCount - 1);
    gridSlider->setSingleStep(1);
    gridSlider->setPageStep(1);
    gridSlider->setTickPosition(QSlider::TicksBelow);
    gridSlider->setTickInterval(1);
    gridSlider->setFixedWidth(120);
    gridSlider->setValue(positionMap->gridIndex());
    gridSlider->setToolTip(QStringLiteral("仅手动调整网格比例，不会随定位结果自动变化"));

    gridValueLabel = new QLabel(overlay);
    gridValueLabel->setStyleSheet(QLatin1String(kTransparentLabelStyle));

    viewModeButton = new QPushButton(QStringLiteral("360°显示:关"), overlay);
    viewModeButton->setCheckable(true);
    viewModeButton->setChecked(view360);
    viewModeButton->setFixedHeight(22);

    angleFlipCheck = new QCheckBox(QStringLiteral("角度翻转"), overlay);
    angleFlipCheck->setChecked(model.angleSignFlip());
    angleFlipCheck->setStyleSheet(QLatin1String(kTransparentCheckStyle));

    pitchCheck = new QCheckBox(QStringLiteral("俯仰角"), overlay);
    pitchCheck->setChecked(pitchDisplay);
    pitchCheck->setToolTip(QStringLiteral("显示或隐藏地图左上角的俯仰角仪表"));
    pitchCheck->setStyleSheet(QLatin1String(kTransparentCheckStyle));

    layout->addWidget(caption);
    layout->addWidget(gridSlider);
    layout->addWidget(gridValueLabel);
    layout->addWidget(viewModeButton);
    layout->addWidget(angleFlipCheck);
    layout->addWidget(pitchCheck);

    connect(gridSlider, &QSlider::valueChanged, this, &UwbPositionDataPageController::onPrecisionSliderValueChanged);
    connect(viewModeButton, &QPushButton::toggled, this, &UwbPositionDataPageController::onViewModeToggleClicked);
    connect(angleFlipCheck, &QCheckBox::toggled, this, &UwbPositionDataPageController::onAngleSignFlipToggled);
    connect(pitchCheck, &QCheckBox::toggled, this, &UwbPositionDataPageController::onPitchDisplayToggled);
}

void UwbPositionDataPageController::layoutOverlay()
{
    if (!view || !view->viewport())
        return;
    if (!overlay)
        buildOverlay();
    gridValueLabel->setText(uwb::gridScaleText(positionMap->gridIndex()));
    overlay->adjustSize();
    overlay->move(view->viewport()->width() - overlay->width() - 8, 8);
    overlay->show();
    overlay->raise();
    placePitchGauge();
}

void UwbPositionDataPageController::applyGridScale(int index, bool force)
{
    index = uwb::clampGridIndex(index);
    if (index == positionMap->gridIndex() && !force)
        return;
    positionMap->setGridIndex(index);
    if (gridSlider && gridSlider->value() != index) {
        const QSignalBlocker blocker(gridSlider);
        gridSlider->setValue(index);
    }
    layoutOverlay();
}

void UwbPositionDataPageController::onPrecisionSliderValueChanged(int value)
{
    if (value >= 0 && value < uwb::kGridScaleCount)
        applyGridScale(value, true);
}

void UwbPositionDataPageController::onViewModeToggleClicked(bool checked)
{
    view360 = checked;
    if (viewModeButton)
        viewModeButton->setText(checked ? QStringLiteral("360°显示:开") : QStringLiteral("360°显示:关"));
    scheduleRefit();
}

void UwbPositionDataPageController::onAngleSignFlipToggled(bool checked)
{
    model.setAngleSignFlip(checked);
    pushPitch();
    showStatus(checked ? QStringLiteral("角度翻转已开启") : QStringLiteral("角度翻转已关闭"), kToggleStatusMs);
}

void UwbPositionDataPageController::onPitchDisplayToggled(bool checked)
{
    pitchDisplay = checked;
    placePitchGauge();
    showStatus(checked ? QStringLiteral("俯仰角显示已开启") : QStringLiteral("俯仰角显示已关闭"), kToggleStatusMs);
}

void UwbPositionDataPageController::placePitchGauge()
{
    if (!pitchContainer)
        return;
    if (!gauge) {
        gauge = new PitchIndicatorWidget(pitchContainer);
        gauge->setObjectName(QStringLiteral("pitchIndicatorWidget"));
        gauge->setFixedSize(500, 100);
        gauge->setAttribute(Qt::WA_TranslucentBackground, true);
        gauge->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        pushPitch();
    }
    pitchContainer->setVisible(pitchDisplay);
    gauge->setVisible(pitchDisplay);
    gauge->move(12, 2);
    if (pitchDisplay)
        gauge->raise();
}
