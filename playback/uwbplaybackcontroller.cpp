#include "playback/uwbplaybackcontroller.h"

#include "link/rangingsampleargs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFinishedMessageMs = 3000;
constexpr int kLoadMessageMs = 5000;
const char *const kFilters = "CSV Files (*.csv);;Text Files (*.txt);;All Files (*)";
// kSpeedTexts must keep the same order and length, because one index picks both the value and its
// label.
constexpr double kSpeeds[] = {0.25, 0.5, 1.0, 2.0, 5.0, 10.0};
const char *const kSpeedTexts[] = {"0.25x", "0.5x", "1x", "2x", "5x", "10x"};
} // namespace

UwbPlaybackController::UwbPlaybackController(QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_statusBar(statusBar)
    , m_playbackTimer(new QTimer(this))
    , m_progressTimer(new QTimer(this))
    , m_dialogs(PlaybackDialogs::standard())
{
    if (m_statusBar)
        connect(this, &UwbPlaybackController::statusMessage, m_statusBar, &QStatusBar::showMessage);
    m_playbackTimer->setSingleShot(true);
    m_playbackTimer->setTimerType(Qt::PreciseTimer);
    connect(m_playbackTimer, &QTimer::timeout, this, &UwbPlaybackController::onPlaybackTimerTimeout);
    m_progressTimer->setInterval(kProgressIntervalMs);
    connect(m_progressTimer, &QTimer::timeout, this, &UwbPlaybackController::onProgressTimerTimeout);
}

UwbPlaybackController::~UwbPlaybackController() = default;

void UwbPlaybackController::setDialogs(PlaybackDialogs dialogs)
{
    const PlaybackDialogs standard = PlaybackDialogs::standard();
    m_dialogs = std::move(dialogs);
    if (!m_dialogs.openFileName)
        m_dialogs.openFileName = standard.openFileName;
    if (!m_dialogs.openFolderName)
        m_dialogs.openFolderName = standard.openFolderName;
    if (!m_dialogs.information)
        m_dialogs.information = standard.information;
    if (!m_dialogs.warning)
        m_dialogs.warning = standard.warning;
    if (!m_dialogs.loadProgress)
        m_dialogs.loadProgress = standard.loadProgress;
}

void UwbPlaybackController::setClock(uwb::PlaybackTimeline::Clock clock)
{
    m_timeline.setClock(std::move(clock));
}

QWidget *UwbPlaybackController::buildUi(QWidget *parent)
{
    ControlBar bar;
    bar.page = new QWidget(parent);
    bar.page->setObjectName(QStringLiteral("widgetPlaybackBar"));
    auto *layout = new QVBoxLayout(bar.page);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(3);

    auto *fileRow = new QHBoxLayout();
    fileRow->setContentsMargins(0, 0, 0, 0);
    bar.openButton = new QPushButton(QStringLiteral("打开回放文件"), bar.page);
    bar.openButton->setObjectName(QStringLiteral("pushButtonPlaybackOpen"));
    bar.fileLabel = new QLabel(QStringLiteral("未加载回放文件"), bar.page);
    bar.fileLabel->setObjectName(QStringLiteral("labelPlaybackFile"));
    bar.fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar.fileLabel->setStyleSheet(QStringLiteral("QLabel{color:#475569;}"));
    bar.openSessionButton = new QPushButton(QStringLiteral("打开会话文件夹"), bar.page);
    bar.openSessionButton->setObjectName(QStringLiteral("pushButtonPlaybackOpenSession"));
    fileRow->addWidget(bar.openButton);
    fileRow->addWidget(bar.openSessionButton);
    fileRow->addWidget(bar.fileLabel, 1);
    layout->addLayout(fileRow);

    auto *controlRow = new QHBoxLayout();
    controlRow->setContentsMargins(0, 0, 0, 0);
    const auto button = [&bar](const char *text, const char *name) {
        auto *b = new QPushButton(QString::fromUtf8(text), bar.page);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    bar.previousButton = button("上一帧", "pushButtonPlaybackPrevious");
    bar.playButton = button("播放", "pushButtonPlaybackPlay");
    bar.stopButton = button("停止并返回实时", "pushButtonPlaybackStop");
    bar.nextButton = button("下一帧", "pushButtonPlaybackNext");
    bar.slider = new QSlider(Qt::Horizontal, bar.page);
    bar.slider->setObjectName(QStringLiteral("sliderPlayback"));
    bar.slider->setRange(0, uwb::PlaybackTimeline::kSliderMaximum);
    bar.timeLabel = new QLabel(QStringLiteral("00:00.000 / 00:00.000"), bar.page);
    bar.timeLabel->setObjectName(QStringLiteral("labelPlaybackTime"));
    bar.speedBox = new QComboBox(bar.page);
    bar.speedBox->setObjectName(QStringLiteral("comboBoxPlaybackSpeed"));
    int speedIndex = 2;
    for (int i = 0; i < int(std::size(kSpeeds)); ++i) {
        bar.speedBox->addItem(QLatin1String(kSpeedTexts[i]), kSpeeds[i]);
        if (kSpeeds[i] == m_timeline.speed())
            speedIndex = i;
    }
    bar.speedBox->setCurrentIndex(speedIndex);
    bar.loopBox = new QCheckBox(QStringLiteral("循环"), bar.page);
    bar.loopBox->setObjectName(QStringLiteral("checkBoxPlaybackLoop"));
    bar.loopBox->setChecked(m_timeline.loop());
    controlRow->addWidget(bar.previousButton);
    controlRow->addWidget(bar.playButton);
    controlRow->addWidget(bar.stopButton);
    controlRow->addWidget(bar.nextButton);
    controlRow->addWidget(bar.slider, 1);
    controlRow->addWidget(bar.timeLabel);
    controlRow->addWidget(bar.speedBox);
    controlRow->addWidget(bar.loopBox);
    layout->addLayout(controlRow);

    connect(bar.openButton, &QPushButton::clicked, this, &UwbPlaybackController::onOpenFileClicked);
    connect(bar.openSessionButton, &QPushButton::clicked, this, &UwbPlaybackController::onOpenSessionClicked);
    connect(bar.playButton, &QPushButton::clicked, this, &UwbPlaybackController::onPlayPauseClicked);
    connect(bar.stopButton, &QPushButton::clicked, this, &UwbPlaybackController::onStopClicked);
    connect(bar.previousButton, &QPushButton::clicked, this, &UwbPlaybackController::onStepBackwardClicked);
    connect(bar.nextButton, &QPushButton::clicked, this, &UwbPlaybackController::onStepForwardClicked);
    connect(bar.slider, &QSlider::sliderPressed, this, &UwbPlaybackController::onSliderPressed);
    connect(bar.slider, &QSlider::sliderMoved, this, &UwbPlaybackController::onSliderMoved);
    connect(bar.slider, &QSlider::sliderReleased, this, &UwbPlaybackController::onSliderReleased);
    connect(bar.speedBox, &QComboBox::currentIndexChanged, this, &UwbPlaybackController::onSpeedChanged);
    connect(bar.loopBox, &QCheckBox::toggled, this, &UwbPlaybackController::onLoopToggled);

    m_bars.append(bar);
    updateFileLabels();
    refreshBars();
    return bar.page;
}

// ---- loading ----

bool UwbPlaybackController::loadRecording(const QString &path, QString *errorText)
{
    return load(path, false, errorText);
}

bool UwbPlaybackController::loadSession(const QString &folder, QString *errorText)
{
    return load(folder, true, errorText);
}

bool UwbPlaybackController::load(const QString &path, bool session, QString *errorText)
{
    stopToStart(true);
    uwb::LoadOptions options;
    if (m_dialogs.loadProgress)
        options.progress = m_dialogs.loadProgress(dialogParent());
    m_loading = true;
    QStringList sessionFiles;
    uwb::RecordingParse parsed =
        session ? uwb::parseSession(path, options, &sessionFiles) : uwb::parseRecording(path, options);
    m_loading = false;
    m_lastLoadCancelled = parsed.cancelled;
    if (!parsed.ok) {
        if (errorText)
            *errorText = parsed.errorText;
        return false;
    }
    m_timeline.setFrames(std::move(parsed.frames));
    m_skippedRows = parsed.skippedRows;
    m_grownFromBytes = parsed.grewWhileLoading ? parsed.sizeAtOpen : -1;
    m_path = path;
    m_sessionFiles = session ? sessionFiles : QStringList();
    updateFileLabels();
    enterPlaybackMode();
    seekTo(0);
    refreshBars();
    if (errorText)
        errorText->clear();
    return true;
}

void UwbPlaybackController::onOpenFileClicked()
{
    if (m_loading)
        return;
    auto *origin = qobject_cast<QWidget *>(sender());
    QWidget *parent = origin ? origin->window() : dialogParent();
    const QString file = m_dialogs.openFileName(parent, QStringLiteral("打开 UWB 定位回放文件"), QLatin1String(kFilters));
    if (!file.isEmpty())
        openChosen(parent, file, false);
}

void UwbPlaybackController::onOpenSessionClicked()
{
    if (m_loading)
        return;
    auto *origin = qobject_cast<QWidget *>(sender());
    QWidget *parent = origin ? origin->window() : dialogParent();
    const QString folder = m_dialogs.openFolderName(parent, QStringLiteral("打开 UWB 定位会话文件夹"));
    if (!folder.isEmpty())
        openChosen(parent, folder, true);
}

void UwbPlaybackController::openChosen(QWidget *parent, const QString &file, bool session)
{
    QString error;
    if (!load(file, session, &error)) {
        // A load the user cancelled is no failure to warn about.
        if (m_lastLoadCancelled)
            showStatus(error, kLoadMessageMs);
        else
            m_dialogs.warning(parent, QStringLiteral("回放文件无法加载"), error);
        return;
    }
    QString message = QStringLiteral("已加载回放文件：%1 帧，时长 %2")
                          .arg(m_timeline.frameCount())
                          .arg(uwb::formatPlaybackTime(m_timeline.durationMs()));
    if (!m_sessionFiles.isEmpty())
        message += QStringLiteral("，来自 %1 个模块的录制文件").arg(m_sessionFiles.size());
    if (m_skippedRows > 0)
        message += QStringLiteral("，已跳过 %1 行无效数据").arg(m_skippedRows);
    // A recording still being written: what was added after the open is not in this load.
    if (m_grownFromBytes >= 0)
        message += QStringLiteral("，文件在加载时仍在增长，只加载了打开时的 %1 字节").arg(m_grownFromBytes);
    showStatus(message, kLoadMessageMs);
    if (m_skippedRows > 0 || m_grownFromBytes >= 0)
        m_dialogs.information(parent, QStringLiteral("回放文件已加载"), message);
}

// ---- replay ----

void UwbPlaybackController::emitFrame(int index, bool updatePosition)
{
    const uwb::PlaybackFrame f = m_timeline.frames().at(index); // a copy: a receiver may load another file
    emit sampleReady(f.sample, f.timeMs, updatePosition);
    // Unpacking a sample into separate arguments is extra work for each frame, so it is skipped
    // when nothing is connected to frameReady. The method lookup is done once.
    static const QMetaMethod unpacked = QMetaMethod::fromSignal(&UwbPlaybackController::frameReady);
    if (isSignalConnected(unpacked))
        uwb::callWithRangingArgs(f.sample, [this](auto... a) { emit frameReady(a...); }, qlonglong(f.timeMs),
                                 updatePosition);
}

void UwbPlaybackController::enterPlaybackMode()
{
    // Callers can enter freely: the signal goes out on a real change and not again.
    if (m_playbackMode)
        return;
    m_playbackMode = true;
    emit playbackModeChanged(true);
}

void UwbPlaybackController::seekTo(qint64 targetMs)
{
    if (!m_timeline.hasFrames())
        return;
    enterPlaybackMode();
    emit rebuildStarted();
    // The timeline has already moved when the frames go out, so a receiver that asks for the
    // position gets the new one.
    const uwb::PlaybackTimeline::Rebuild r = m_timeline.seek(targetMs);
    const QList<uwb::PlaybackFrame> &frames = m_timeline.frames();
    // The size is tested on each turn because a receiver may load a shorter recording meanwhile.
    // Frames before positionFirst go out with updatePosition false, so they rebuild the curves
    // without reaching the position page.
    for (int i = r.first; i < r.end && i < frames.size(); ++i)
        emitFrame(i, i >= r.positionFirst);
    emit rebuildFinished();
    setSliders(m_timeline.sliderValueFor(r.positionMs));
    updateTimeLabels(r.positionMs);
    refreshBars();
}

void UwbPlaybackController::scheduleNext()
{
    for (;;) {
        if (m_timeline.nextIndex() < m_timeline.frameCount()) {
            // A frame is left here, so the delay is not -1. A delay of 0 still passes through the
            // event loop and keeps the window responsive.
            m_playbackTimer->start(int(m_timeline.delayToNextMs()));
            return;
        }
        // A recording without duration has nothing to wait for between rounds, so looping it would
        // spin here without returning to the event loop; it finishes instead.
        if (!m_timeline.loop() || m_timeline.durationMs() < 1) {
            m_timeline.finish();
            m_progressTimer->stop();
            refreshBars();
            showStatus(QStringLiteral("回放已完成"), kFinishedMessageMs);
            return;
        }
        // Goes round again to arm the timer, since the seek has set a new next frame.
        seekTo(0);
    }
}

void UwbPlaybackController::onPlaybackTimerTimeout()
{
    // Every frame due by now goes out, one at a time so that a receiver pausing or stopping the
    // replay takes effect at once; a long backlog yields to the event loop in between.
    int emitted = 0;
    while (m_timeline.isPlaying() && emitted < kFramesPerTimeout) {
        const int index = m_timeline.nextIndex();
        // An unchanged index means the frame is not due yet. takeDue moves on before the frame is
        // emitted, so a receiver that seeks or rewinds is not overruled afterwards.
        if (index >= m_timeline.frameCount() || m_timeline.takeDue(1) == index)
            break;
        emitFrame(index, true);
        ++emitted;
    }
    // Skipped when a receiver paused or stopped the replay, as that would arm the timer again.
    // After a full batch the next frame is already due, so the timer fires again at once.
    if (m_timeline.isPlaying())
        scheduleNext();
}

void UwbPlaybackController::startPlayback()
{
    if (!m_timeline.hasFrames())
        return;
    // Play at the end starts over from the beginning.
    if (m_timeline.isAtEnd())
        seekTo(0);
    enterPlaybackMode();
    // Must precede scheduleNext, because delays count from the anchor that start() sets.
    m_timeline.start();
    m_progressTimer->start();
    refreshBars();
    scheduleNext();
}

void UwbPlaybackController::pausePlayback()
{
    if (!m_timeline.isPlaying())
        return;
    m_timeline.pause();
    m_playbackTimer->stop();
    m_progressTimer->stop();
    refreshBars();
}

// Rewinds without emitting a frame, so the displays keep what they last showed. The recording
// stays loaded and can be played again.
void UwbPlaybackController::stopToStart(bool leavePlaybackMode)
{
    pausePlayback();
    m_timeline.rewind();
    setSliders(0);
    updateTimeLabels(0);
    if (leavePlaybackMode && m_playbackMode) {
        // Cleared before the signal, so that a receiver which calls back sees the new mode.
        m_playbackMode = false;
        emit playbackModeChanged(false);
    }
    refreshBars();
}

// ---- controls ----

void UwbPlaybackController::onPlayPauseClicked()
{
    if (!m_timeline.hasFrames()) {
        onOpenFileClicked();
        return;
    }
    if (m_timeline.isPlaying())
        pausePlayback();
    else
        startPlayback();
}

void UwbPlaybackController::onStopClicked()
{
    stopToStart(true);
}

void UwbPlaybackController::onStepBackwardClicked()
{
    if (!m_timeline.hasFrames())
        return;
    // Pausing first holds the position still; the step target is worked out from it and would
    // otherwise move with the clock.
    pausePlayback();
    enterPlaybackMode();
    seekTo(m_timeline.stepBackwardTargetMs());
}

void UwbPlaybackController::onStepForwardClicked()
{
    if (!m_timeline.hasFrames())
        return;
    pausePlayback();
    enterPlaybackMode();
    seekTo(m_timeline.stepForwardTargetMs());
}

void UwbPlaybackController::onProgressTimerTimeout()
{
    // While a handle is held the sliders belong to the user; moving them from here would pull the
    // handle away.
    if (!m_timeline.isPlaying() || m_dragging)
        return;
    const qint64 p = m_timeline.currentPositionMs();
    setSliders(m_timeline.sliderValueFor(p));
    updateTimeLabels(p);
}

void UwbPlaybackController::onSliderPressed()
{
    if (!m_timeline.hasFrames())
        return;
    // Set before pausePlayback, whose refreshBars would otherwise move the sliders back to the
    // replay's position. m_wasPlaying must be read before it too, as it is false afterwards.
    m_dragging = true;
    m_pressedSlider = qobject_cast<QSlider *>(sender());
    m_wasPlaying = m_timeline.isPlaying();
    pausePlayback();
}

void UwbPlaybackController::onSliderMoved(int value)
{
    // The dragged slider is left out, since it already has the value. Writing the others does not
    // lead back here, as Qt emits sliderMoved just while a handle is held down. No frames go out
    // until the release.
    setSliders(value, qobject_cast<QSlider *>(sender()));
    updateTimeLabels(m_timeline.positionForSlider(value));
}

void UwbPlaybackController::onSliderReleased()
{
    if (!m_timeline.hasFrames()) {
        m_dragging = false;
        return;
    }
    QSlider *slider = qobject_cast<QSlider *>(sender());
    // Falls back to the slider remembered at the press when the slot runs without a sending
    // slider.
    if (!slider)
        slider = m_pressedSlider;
    // Taken before seekTo, which writes to the sliders, this one included.
    const qint64 p = m_timeline.positionForSlider(slider ? slider->value() : 0);
    seekTo(p);
    m_dragging = false;
    m_pressedSlider = nullptr;
    // Comes after the seek so that play goes on from the new position. If that is the end,
    // startPlayback begins again from 0.
    if (m_wasPlaying)
        startPlayback();
    m_wasPlaying = false;
    refreshBars();
}

void UwbPlaybackController::onSpeedChanged(int index)
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box || index < 0 || index >= box->count())
        return;
    // The armed delay was worked out for the old speed, so the timer is stopped and armed again
    // below. With 400 ms of recording left to the next frame, a change from 1x to 2x shortens the
    // wait from 400 ms to 200 ms.
    const bool wasPlaying = m_timeline.isPlaying();
    if (wasPlaying)
        m_playbackTimer->stop();
    const QVariant data = box->itemData(index);
    m_timeline.setSpeed(data.toDouble());
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (!bar.speedBox || bar.speedBox == box)
            continue;
        // Without the blocker each box set here would send currentIndexChanged and run this slot
        // again.
        const QSignalBlocker blocker(bar.speedBox);
        // Finds the same entry in the other boxes, because they are filled from the same kSpeeds.
        bar.speedBox->setCurrentIndex(bar.speedBox->findData(data));
    }
    if (wasPlaying)
        scheduleNext();
}

void UwbPlaybackController::onLoopToggled(bool checked)
{
    m_timeline.setLoop(checked);
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (!bar.loopBox || bar.loopBox == sender())
            continue;
        // Blocked for the same reason as the speed boxes: toggled would run this slot again.
        const QSignalBlocker blocker(bar.loopBox);
        bar.loopBox->setChecked(checked);
    }
}

// ---- bars ----

void UwbPlaybackController::refreshBars()
{
    const bool loaded = m_timeline.hasFrames();
    const bool playing = m_timeline.isPlaying();
    for (const ControlBar &bar : std::as_const(m_bars)) {
        // A bar whose page is null is skipped, and the widgets below are used without a check of
        // their own.
        if (!bar.page)
            continue;
        bar.playButton->setEnabled(loaded);
        bar.playButton->setText(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
        bar.stopButton->setEnabled(loaded && m_playbackMode);
        bar.previousButton->setEnabled(loaded);
        bar.nextButton->setEnabled(loaded);
        bar.slider->setEnabled(loaded);
        bar.speedBox->setEnabled(loaded);
        bar.loopBox->setEnabled(loaded);
    }
    // During a drag the timeline still stands at the old position, so writing it would undo what
    // the user has moved.
    if (!m_dragging) {
        const qint64 p = m_timeline.currentPositionMs();
        setSliders(m_timeline.sliderValueFor(p));
        updateTimeLabels(p);
    }
}

void UwbPlaybackController::setSliders(int value, const QSlider *except)
{
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (bar.slider && bar.slider != except)
            bar.slider->setValue(value);
    }
}

void UwbPlaybackController::updateTimeLabels(qint64 positionMs)
{
    const QString text = QStringLiteral("%1 / %2").arg(uwb::formatPlaybackTime(positionMs),
                                                       uwb::formatPlaybackTime(m_timeline.durationMs()));
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (bar.timeLabel)
            bar.timeLabel->setText(text);
    }
}

void UwbPlaybackController::fixTimeLabelWidths()
{
    // A label of fixed size changes its text without a new layout of the page around it; the
    // position's text is never longer than the duration's.
    QString widest = uwb::formatPlaybackTime(m_timeline.durationMs());
    // Digits can differ in width, so each becomes an 8 to keep the width from depending on the
    // time shown: a duration of 01:05.432 is measured as "88:88.888 / 88:88.888".
    for (QChar &c : widest) {
        if (c.isDigit())
            c = QLatin1Char('8');
    }
    widest = QStringLiteral("%1 / %1").arg(widest);
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (!bar.timeLabel)
            continue;
        const QFontMetrics metrics(bar.timeLabel->font());
        bar.timeLabel->setFixedSize(metrics.horizontalAdvance(widest) + 4, bar.timeLabel->sizeHint().height());
    }
}

void UwbPlaybackController::updateFileLabels()
{
    const bool loaded = m_timeline.hasFrames();
    const QString text = loaded ? QStringLiteral("%1  |  %2 帧").arg(QFileInfo(m_path).fileName()).arg(m_timeline.frameCount())
                                : QStringLiteral("未加载回放文件");
    for (const ControlBar &bar : std::as_const(m_bars)) {
        if (!bar.fileLabel)
            continue;
        bar.fileLabel->setText(text);
        bar.fileLabel->setToolTip(loaded ? m_path : QString());
    }
    // The width depends on the duration, which changes with the recording, and a new bar needs it
    // as well; both cases come through here.
    fixTimeLabelWidths();
}

void UwbPlaybackController::showStatus(const QString &text, int timeoutMs)
{
    emit statusMessage(text, timeoutMs);
}

QWidget *UwbPlaybackController::dialogParent() const
{
    // The first bar that still has a page gives the window, then the status bar. With neither, the
    // result is null and the dialog has no parent.
    for (const ControlBar &bar : m_bars) {
        if (bar.page)
            return bar.page->window();
    }
    return m_statusBar ? m_statusBar->window() : nullptr;
}
