#include "position/uwbpositiondatapagecontroller.h"

#include "position/mapgridscene.h"
#include "position/opaquelabels.h"
#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"
#include "position/positionrecorder.h"

#include "link/rangingsampleargs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

namespace {
constexpr int kRefreshIntervalMs = 300;
constexpr int kSampleStatusMs = 1000;
constexpr int kPeerColumns = 8;
constexpr int kRateColumn = 7;

QString defaultSaveFileName(QWidget *parent, const QString &caption, const QString &initialPath,
                            const QString &filters)
{
    return QFileDialog::getSaveFileName(parent, caption, initialPath, filters);
}

QString roleHeaderText(UwbPositionDataPageController::PeerTableRole role)
{
    return role == UwbPositionDataPageController::PeerTableRole::Tags ? QStringLiteral("标签ID")
                                                                      : QStringLiteral("基站ID");
}
} // namespace

UwbPositionDataPageController::UwbPositionDataPageController(
    QGraphicsView *graphicsViewUwb2DMap, QWidget *widgetPitchDisplayContainer, QTableWidget *tableWidgetAnchorStatus,
    QLabel *labelRunStateValue, QLabel *labelOnlineTagsValue, QLabel *labelUpdateRateValue,
    QLabel *labelLastUpdateTimeValue, QLabel *labelPositionErrorStatsValue, QLabel *labelSelectedTagIdValue,
    QLabel *labelSelectedTagPositionValue, QLabel *labelSelectedTagDistanceValue,
    QLabel *labelSelectedTagQualityValue, QPushButton *pushButtonRecordPosition, QStatusBar *statusBar,
    QObject *parent)
    : QObject(parent)
    , view(graphicsViewUwb2DMap)
    , viewObject(graphicsViewUwb2DMap)
    , pitchContainer(widgetPitchDisplayContainer)
    , table(tableWidgetAnchorStatus)
    , runStateLabel(labelRunStateValue)
    , onlineTagsLabel(labelOnlineTagsValue)
    , updateRateLabel(labelUpdateRateValue)
    , lastUpdateLabel(labelLastUpdateTimeValue)
    , errorStatsLabel(labelPositionErrorStatsValue)
    , tagIdLabel(labelSelectedTagIdValue)
    , tagPositionLabel(labelSelectedTagPositionValue)
    , tagDistanceLabel(labelSelectedTagDistanceValue)
    , tagQualityLabel(labelSelectedTagQualityValue)
    , recordButton(pushButtonRecordPosition)
    , statusBar(statusBar)
    , mapScene(new MapGridScene(this))
    , positionMap(new PositionMap(mapScene))
    , recorder(new PositionRecorder(this))
    , opaqueLabels(new OpaqueLabels(this))
    , displayTimer(new QTimer(this))
    , saveFileName(&defaultSaveFileName)
{
    // Peer items move on every sample; an index would only be rebuilt again and again.
    mapScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    displayTimer->setSingleShot(true);
    displayTimer->setInterval(kDisplayIntervalMs);
}

UwbPositionDataPageController::~UwbPositionDataPageController()
{
    // The page's widgets may already be gone; the recorder (a child) closes its file by itself.
    delete positionMap;
}

void UwbPositionDataPageController::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

void UwbPositionDataPageController::setSaveFileNameProvider(SaveFileNameProvider provider)
{
    saveFileName = provider ? std::move(provider) : SaveFileNameProvider(&defaultSaveFileName);
}

qint64 UwbPositionDataPageController::now() const
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

bool UwbPositionDataPageController::isRecording() const
{
    return recorder->isRecording();
}

QString UwbPositionDataPageController::recordingPath() const
{
    return recorder->path();
}

void UwbPositionDataPageController::setupPage()
{
    if (pitchContainer)
        pitchContainer->hide();

    setupView();
    refitView();

    if (table) {
        table->setColumnCount(kPeerColumns);
        table->setHorizontalHeaderLabels({roleHeaderText(model.role()), QStringLiteral("距离"),
                                          QStringLiteral("Resp方位角"),
                                          QStringLiteral("Resp俯仰角"), QStringLiteral("Init方位角"),
                                          QStringLiteral("Init俯仰角"), QStringLiteral("RSSI(dB)"),
                                          QStringLiteral("频率")});
        table->setRowCount(0);
        setupTableColumns();
    }
    if (tagQualityLabel) {
        // The long quality line elides to the panel's width instead of widening it.
        QSizePolicy policy = tagQualityLabel->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        tagQualityLabel->setSizePolicy(policy);
        qualityLabelObject = tagQualityLabel;
        tagQualityLabel->installEventFilter(this);
    }

    // The status texts change at every update; each repaints itself alone where it can.
    for (QLabel *label : {runStateLabel.data(), onlineTagsLabel.data(), updateRateLabel.data(), lastUpdateLabel.data(),
                          errorStatsLabel.data(), tagIdLabel.data(), tagPositionLabel.data(), tagDistanceLabel.data(),
                          tagQualityLabel.data()})
        opaqueLabels->add(label);

    // Nothing is shown as a reading before the first sample arrives.
    showEmptyTexts();
    setLabel(runStateLabel, QStringLiteral("待机"));

    if (recordButton)
        connect(recordButton, &QPushButton::clicked, this, &UwbPositionDataPageController::onRecordPositionClicked);
    connect(recorder, &PositionRecorder::recordingChanged, this, &UwbPositionDataPageController::onRecordingChanged);
    connect(recorder, &PositionRecorder::statusMessage, this, &UwbPositionDataPageController::showStatus);

    connect(displayTimer, &QTimer::timeout, this, &UwbPositionDataPageController::onDisplayTimer);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &UwbPositionDataPageController::refresh);
    refreshTimer->start(kRefreshIntervalMs);
}

void UwbPositionDataPageController::onRangingSample(const uwb::RangingSample &sample)
{
    onLiveSample(sample, -1);
}

void UwbPositionDataPageController::onLiveSample(const uwb::RangingSample &sample, qint64 receivedMs)
{
    const qint64 t = now();
    processSample(sample, t, receivedMs >= 0 ? receivedMs : t);
}

void UwbPositionDataPageController::onPlaybackSample(const uwb::RangingSample &sample, qlonglong sampleMs)
{
    processSample(sample, sampleMs, -1);
}

void UwbPositionDataPageController::onUwbFrameParsed(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac,
                                                     uchar preambleIndex, int distanceCm, ushort errorCode,
                                                     int angleRespAzimuth, int angleRespElevation,
                                                     int angleInitAzimuth, int angleInitElevation, short rssiX100,
                                                     uchar frameCount, bool crcOk)
{
    onRangingSample(uwb::rangingSampleOf(cmd, deviceType, myMac, peerMac, preambleIndex, distanceCm, errorCode,
                                         angleRespAzimuth, angleRespElevation, angleInitAzimuth, angleInitElevation,
                                         rssiX100, frameCount, crcOk));
}

void UwbPositionDataPageController::onPlaybackFrame(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac,
                                                    uchar preambleIndex, int distanceCm, ushort errorCode,
                                                    int angleRespAzimuth, int angleRespElevation,
                                                    int angleInitAzimuth, int angleInitElevation, short rssiX100,
                                                    uchar frameCount, bool crcOk, qlonglong sampleMs)
{
    onPlaybackSample(uwb::rangingSampleOf(cmd, deviceType, myMac, peerMac, preambleIndex, distanceCm, errorCode,
                                          angleRespAzimuth, angleRespElevation, angleInitAzimuth, angleInitElevation,
                                          rssiX100, frameCount, crcOk),
                     sampleMs);
}

void UwbPositionDataPageController::processSample(const uwb::RangingSample &s, qint64 t, qint64 recordMs)
{
    // The other role's first sample replaces the peers: what is pending of them is drawn first.
    if (s.crcOk && uwb::isCurveSample(s) && uwb::PositionModel::roleOf(s) != model.role())
        flushDisplay();
    const uwb::PositionModel::Intake intake = model.add(s, t, playback);
    if (intake == uwb::PositionModel::Intake::Dropped)
        return;
    if (intake == uwb::PositionModel::Intake::Accepted) {
        // Recorded as received, before the angle hold and the sign flip.
        if (recordMs >= 0 && recorder->isRecording() && PositionRecorder::takesSample(s))
            recorder->appendRecordLine(s, recordMs);
        if (model.roleChanged())
            showTableRole();
        const qint32 shownAzimuth = model.lastShownAzimuth();
        if (shownAzimuth != uwb::kAngleAbsent)
            positionMap->updatePeerPosition(s.peerMac, s.distanceCm, shownAzimuth, t,
                                            model.role() == PeerTableRole::Tags);
    }
    scheduleDisplay();
}

void UwbPositionDataPageController::scheduleDisplay()
{
    if (!displayTimer->isActive())
        displayTimer->start();
}

bool UwbPositionDataPageController::isPageHidden() const
{
    return view && view->window()->isVisible() && !view->isVisible();
}

void UwbPositionDataPageController::onDisplayTimer()
{
    if (isPageHidden()) {
        showPendingStatus();
        return;
    }
    flushDisplay();
}

void UwbPositionDataPageController::showPendingStatus()
{
    const uwb::PositionSnapshot &pending = model.snapshot();
    if (!pending.status)
        return;
    model.clearStatus();
    if (!statusBar)
        return;
    // A message of a user action or a failure keeps the bar for its own duration: only an empty
    // bar or this page's own earlier sample message gives way.
    const QString current = statusBar->currentMessage();
    if (!current.isEmpty() && current != lastSampleStatus)
        return;
    const QString localRoleText = pending.tagsRole ? QStringLiteral("基站") : QStringLiteral("标签");
    lastSampleStatus = QStringLiteral("%1：%2 %3 -> %4")
                           .arg(pending.playback ? QStringLiteral("定位回放") : QStringLiteral("定位页已接收"),
                                localRoleText, uwb::macText(pending.myMac), uwb::macText(pending.peerMac));
    statusBar->showMessage(lastSampleStatus, kSampleStatusMs);
}

void UwbPositionDataPageController::flushDisplay()
{
    displayTimer->stop();
    const uwb::PositionSnapshot &pending = model.snapshot();
    if (pending.errorStats)
        setLabel(errorStatsLabel, QStringLiteral("CRC错误: %1").arg(model.crcErrors()));
    if (pending.rate)
        setLabel(updateRateLabel, uwb::rateText(model.pageRateHz()));
    for (const quint16 mac : model.takePendingRows()) {
        uwb::PositionPeer *peer = model.peer(mac);
        if (!peer || !peer->rowPending)
            continue;
        peer->rowPending = false;
        writePeerRow(mac, *peer);
    }
    if (pending.sample) {
        pushPitch();
        setLabel(runStateLabel, pending.playback ? QStringLiteral("回放中") : QStringLiteral("运行中"));
        setLabel(onlineTagsLabel, QString::number(pending.online));
        setLabel(lastUpdateLabel, times.timeOfDay(pending.t));
        setLabel(tagIdLabel, pending.tagsRole ? uwb::macText(pending.tagMac) : QStringLiteral("--"));
        setLabel(tagDistanceLabel, uwb::distanceText(pending.distanceCm));
        setQualityText(uwb::qualityText(pending.errorCode, pending.rssiX100, pending.frameCount, pending.totalFrames));
        renderMap(pending.t);
        // The azimuth text gives way to the mean position once one exists.
        setLabel(tagPositionLabel, positionMap->hasMeanPosition()
                                       ? uwb::meanPositionText(positionMap->meanPosition())
                                       : uwb::azimuthLabelText(pending.shownAzimuth));
    }
    showPendingStatus();
    model.clearSnapshot();
}

void UwbPositionDataPageController::showTableRole()
{
    // The model has forgotten the other role's peers already.
    clearPeerViews();
    if (!table || table->columnCount() == 0)
        return;
    const QString text = roleHeaderText(model.role());
    if (QTableWidgetItem *header = table->horizontalHeaderItem(0))
        header->setText(text);
    else
        table->setHorizontalHeaderItem(0, new QTableWidgetItem(text));
}

void UwbPositionDataPageController::writePeerRow(quint16 mac, uwb::PositionPeer &peer)
{
    if (!table)
        return;
    if (peer.row < 0 || peer.row >= table->rowCount()) {
        peer.row = table->rowCount();
        table->insertRow(peer.row);
        updateTableMinimumWidth(); // the row numbers may have grown a digit
    }
    setCell(peer.row, 0, uwb::macText(mac));
    setCell(peer.row, 1, uwb::distanceText(peer.rowDistanceCm));
    for (int i = 0; i < 4; ++i)
        setCell(peer.row, 2 + i, uwb::angleCellText(peer.rowShown[i]));
    setCell(peer.row, 6, QString::number(static_cast<double>(peer.rowRssiX100) / 100.0, 'f', 2));
    setCell(peer.row, kRateColumn, uwb::rateText(peer.rateHz));
}

void UwbPositionDataPageController::setCell(int row, int column, const QString &text)
{
    if (column >= table->columnCount())
        return;
    if (QTableWidgetItem *item = table->item(row, column)) {
        if (item->text() == text)
            return;
        item->setText(text);
    } else {
        table->setItem(row, column, new QTableWidgetItem(text));
    }
    fitColumn(column, text);
}

void UwbPositionDataPageController::refresh()
{
    if (playback)
        return;
    // The tick's texts come after those of the samples before it.
    flushDisplay();
    const qint64 n = now();
    setLabel(onlineTagsLabel, QString::number(model.expireTags(n)));

    renderMap(n);

    if (model.pageRateSilent(n))
        setLabel(updateRateLabel, QStringLiteral("0.0 Hz"));

    for (const quint16 mac : model.decayPeerRates(n)) {
        const uwb::PositionPeer *peer = model.peer(mac);
        if (table && peer->row >= 0 && peer->row < table->rowCount())
            setCell(peer->row, kRateColumn, QStringLiteral("0.0 Hz"));
    }
}

void UwbPositionDataPageController::clearPeerViews()
{
    positionMap->clearPeers();
    pushPitch();
    if (table)
        table->setRowCount(0);
    setLabel(onlineTagsLabel, QStringLiteral("0"));
}

void UwbPositionDataPageController::resetPlaybackDisplay()
{
    flushDisplay();
    model.reset();
    clearPeerViews();
    showEmptyTexts();
}

void UwbPositionDataPageController::showEmptyTexts()
{
    setLabel(onlineTagsLabel, QStringLiteral("0"));
    setLabel(errorStatsLabel, QStringLiteral("CRC错误: 0"));
    setLabel(updateRateLabel, QStringLiteral("0.0 Hz"));
    const QString none = QStringLiteral("--");
    setLabel(lastUpdateLabel, none);
    setLabel(tagIdLabel, none);
    setLabel(tagPositionLabel, none);
    setLabel(tagDistanceLabel, none);
    setQualityText(none);
}

void UwbPositionDataPageController::resetCrcErrors()
{
    model.resetCrcErrors();
    setLabel(errorStatsLabel, QStringLiteral("CRC错误: 0"));
}

void UwbPositionDataPageController::setPlaybackMode(bool active)
{
    if (active == playback)
        return;
    if (active && recorder->isRecording())
        recorder->stopRecording(QStringLiteral("进入回放模式，定位录制已停止"));
    playback = active;
    if (recordButton)
        recordButton->setEnabled(!active);
    resetPlaybackDisplay();
    setLabel(runStateLabel, active ? QStringLiteral("回放就绪") : QStringLiteral("未启动"));
}

void UwbPositionDataPageController::onRecordPositionClicked()
{
    if (recorder->isRecording()) {
        recorder->stopRecording(QStringLiteral("定位帧录制已停止"));
        return;
    }
    const QString defaultName =
        QStringLiteral("uwb_position_frames_%1.csv")
            .arg(QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QWidget *dialogParent = recordButton ? recordButton->window() : nullptr;
    const QString path = saveFileName(dialogParent, QStringLiteral("保存定位帧录制文件"), defaultName,
                                      QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    recorder->start(path);
}

void UwbPositionDataPageController::flushRecordBuffer()
{
    recorder->flushRecordBuffer();
}

void UwbPositionDataPageController::onRecordingChanged(bool recording)
{
    if (recordButton)
        recordButton->setText(recording ? QStringLiteral("停止录制") : QStringLiteral("录制定位帧"));
}

void UwbPositionDataPageController::showStatus(const QString &text, int timeoutMs)
{
    // A later message replaces the one of the samples before it.
    model.clearStatus();
    if (statusBar)
        statusBar->showMessage(text, timeoutMs);
}

void UwbPositionDataPageController::setLabel(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}

void UwbPositionDataPageController::pushPitch()
{
    if (gauge)
        gauge->setPitch(model.pitchX100(), model.pitchSource(), model.angleSignFlip());
}
