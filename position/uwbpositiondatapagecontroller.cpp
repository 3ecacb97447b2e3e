#include "position/uwbpositiondatapagecontroller.h"

#include "position/labelslot.h"
#include "position/opaquelabels.h"
#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"
#include "position/positionmapview.h"
#include "position/positionmoduleselector.h"
#include "position/positionrecordingcontrol.h"

#include "link/rangingsampleargs.h"
#include "link/samplehub.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr int kRefreshIntervalMs = 300;
constexpr int kSampleStatusMs = 1000;
constexpr int kToggleStatusMs = 1500;

} // namespace

UwbPositionDataPageController::UwbPositionDataPageController(const Widgets &w, QObject *parent)
    : QObject(parent)
    , m_mapView(new PositionMapView({w.map, w.pitchContainer}, kDisplayIntervalMs, this))
    , m_moduleSelector(new PositionModuleSelector(this))
    , m_peerTable(w.peerTable, kDisplayIntervalMs)
    , m_runStateLabel(w.runState)
    , m_onlineTagsLabel(w.onlineTags)
    , m_updateRateLabel(w.updateRate)
    , m_lastUpdateLabel(w.lastUpdate)
    , m_errorStatsLabel(w.errorStats)
    , m_tagIdLabel(w.tagId)
    , m_tagPositionLabel(w.tagPosition)
    , m_tagDistanceLabel(w.tagDistance)
    , m_tagQualityLabel(w.tagQuality)
    , m_statusBar(w.statusBar)
    , m_recording(new PositionRecordingControl(w.record, [this] { return now(); }, this))
    , m_opaqueLabels(new OpaqueLabels(this))
    , m_displayTimer(new QTimer(this))
{
    if (m_statusBar)
        connect(this, &UwbPositionDataPageController::statusMessage, m_statusBar.data(), &QStatusBar::showMessage);
    m_displayTimer->setSingleShot(true);
    m_displayTimer->setInterval(kDisplayIntervalMs);
}

// The page's widgets may already be gone; the map view and the recorder (a grandchild) let go of
// theirs by themselves.
UwbPositionDataPageController::~UwbPositionDataPageController() = default;

QGraphicsScene *UwbPositionDataPageController::scene() const
{
    return m_mapView->scene();
}

const PositionMap &UwbPositionDataPageController::map() const
{
    return m_mapView->map();
}

PitchIndicatorWidget *UwbPositionDataPageController::pitchGauge() const
{
    return m_mapView->pitchGauge();
}

QWidget *UwbPositionDataPageController::mapOverlay() const
{
    return m_mapView->overlay();
}

int UwbPositionDataPageController::mapRepaintIntervalMs() const
{
    return m_mapView->repaintIntervalMs();
}

void UwbPositionDataPageController::setClock(Clock newClock)
{
    m_clock = std::move(newClock);
}

void UwbPositionDataPageController::setSaveFileNameProvider(SaveFileNameProvider provider)
{
    m_recording->setSaveFileNameProvider(std::move(provider));
}

// Live samples and the refresh both take their time from here, so a replaced clock drives intake
// and expiry alike.
qint64 UwbPositionDataPageController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool UwbPositionDataPageController::isRecording() const
{
    return m_recording->isRecording();
}

QString UwbPositionDataPageController::recordingPath() const
{
    return m_recording->path();
}

const QString UwbPositionDataPageController::kMeanPositionToolTip =
    QStringLiteral("在线节点的平均位置（米），不是所选标签的位置");

void UwbPositionDataPageController::setupPage()
{
    connect(m_mapView, &PositionMapView::statusMessage, this, &UwbPositionDataPageController::showStatus);
    connect(m_mapView, &PositionMapView::angleSignFlipToggled, this,
            &UwbPositionDataPageController::onAngleSignFlipToggled);
    connect(m_mapView, &PositionMapView::shown, this, &UwbPositionDataPageController::flushDisplay);
    connect(m_moduleSelector, &PositionModuleSelector::selectionChanged, this,
            &UwbPositionDataPageController::onModuleChoiceChanged);
    m_mapView->setup();
    // "当前标签 → 坐标" is read as the selected tag's position; it is the mean of the online ones.
    if (m_tagPositionLabel)
        m_tagPositionLabel->setToolTip(kMeanPositionToolTip);

    m_peerTable.setup(m_model.role());
    if (m_tagQualityLabel) {
        // The long quality line elides to the panel's width instead of widening it.
        QSizePolicy policy = m_tagQualityLabel->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        m_tagQualityLabel->setSizePolicy(policy);
        m_qualityLabelObject = m_tagQualityLabel;
        m_tagQualityLabel->installEventFilter(this);
    }

    // The status texts change at every update; each repaints itself alone where it can, and lays
    // out its panel again only when it needs another size.
    for (QLabel *label : {m_runStateLabel.data(), m_onlineTagsLabel.data(), m_updateRateLabel.data(),
                          m_lastUpdateLabel.data(), m_errorStatsLabel.data(), m_tagIdLabel.data(),
                          m_tagPositionLabel.data(), m_tagDistanceLabel.data(), m_tagQualityLabel.data()}) {
        LabelSlot::wrap(label);
        m_opaqueLabels->add(label);
    }

    // Nothing is shown as a reading before the first sample arrives.
    showEmptyTexts();
    setLabel(m_runStateLabel, QStringLiteral("待机"));

    connect(m_recording, &PositionRecordingControl::statusMessage, this, &UwbPositionDataPageController::showStatus);

    connect(m_displayTimer, &QTimer::timeout, this, &UwbPositionDataPageController::onDisplayTimer);
    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &UwbPositionDataPageController::refresh);
    m_refreshTimer->start(kRefreshIntervalMs);
}

void UwbPositionDataPageController::setSampleHub(uwb::SampleHub *hub)
{
    m_recording->attachToHub(hub);
    if (hub)
        hub->subscribe(uwb::UsePosition, this, [this](const uwb::HubSample &s) { onHubSample(s); });
}

void UwbPositionDataPageController::onHubSample(const uwb::HubSample &s)
{
    // Live samples wait while playback mode is on; replayed ones pass either way.
    if (!s.live)
        onPlaybackSample(s.sample, s.receivedMs);
    else if (!m_playback && showsModule(s.module))
        processSample(s.sample, now(), m_nameModules ? s.module : quint16(0));
}

QWidget *UwbPositionDataPageController::moduleSelector() const
{
    return m_moduleSelector->widget();
}

quint16 UwbPositionDataPageController::shownModule() const
{
    return m_moduleFilter;
}

void UwbPositionDataPageController::setOpenModules(const QVector<uwb::HubModule> &modules)
{
    QVector<PositionModuleSelector::Module> entries;
    entries.reserve(modules.size());
    m_openModules.clear();
    for (const uwb::HubModule &m : modules) {
        entries.append({m.id, m.port.isEmpty() ? QStringLiteral("模块 %1").arg(m.id) : m.port});
        m_openModules.append(m.id);
    }
    m_moduleSelector->setModules(entries);
    onModuleChoiceChanged();
}

bool UwbPositionDataPageController::takeModuleChoice()
{
    const quint16 filter = m_moduleSelector->selected();
    // A replay is shown as it was recorded, whatever is open.
    const bool name = !m_playback && filter == PositionModuleSelector::kAllModules &&
                      m_moduleSelector->moduleCount() > 1;
    if (filter == m_moduleFilter && name == m_nameModules)
        return false;
    m_moduleFilter = filter;
    m_nameModules = name;
    m_peerTable.setNameModules(name);
    return true;
}

void UwbPositionDataPageController::onModuleChoiceChanged()
{
    // Peers and counts of another set of modules start over rather than mix with the last.
    if (takeModuleChoice())
        resetPlaybackDisplay();
}

void UwbPositionDataPageController::onRangingSample(const uwb::RangingSample &sample)
{
    processSample(sample, now());
}

void UwbPositionDataPageController::onLiveSample(const uwb::RangingSample &sample, qint64 receivedMs)
{
    Q_UNUSED(receivedMs) // the recorder took it on the link's side already
    processSample(sample, now());
}

void UwbPositionDataPageController::onPlaybackSample(const uwb::RangingSample &sample, qlonglong sampleMs)
{
    processSample(sample, sampleMs);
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

void UwbPositionDataPageController::processSample(const uwb::RangingSample &s, qint64 t, quint16 source)
{
    // The other role's first sample replaces the peers: what is pending of them is drawn first.
    if (m_model.wouldClearPeers(s, source))
        flushDisplay();
    const uwb::PositionModel::Intake intake = m_model.add(s, t, m_playback, source);
    if (intake == uwb::PositionModel::Intake::Dropped)
        return;
    if (intake == uwb::PositionModel::Intake::Accepted) {
        if (m_model.peersCleared() || m_model.roleChanged())
            showTableRole();
        const quint16 key = m_model.lastPeerKey();
        PositionMap &map = m_mapView->map();
        if (m_nameModules)
            map.nameByModule(key, s.peerMac, s.myMac);
        const qint32 shownAzimuth = m_model.lastShownAzimuth();
        if (shownAzimuth != uwb::kAngleAbsent)
            map.updatePeerPosition(key, s.distanceCm, shownAzimuth, t, m_model.role() == PeerTableRole::Tags);
    }
    scheduleDisplay();
}

void UwbPositionDataPageController::scheduleDisplay()
{
    // A running timer is not restarted, otherwise a steady stream would put the update off
    // forever. Samples at 0, 20 and 40 ms are shown together at 50 ms.
    if (!m_displayTimer->isActive())
        m_displayTimer->start();
}

bool UwbPositionDataPageController::isPageHidden() const
{
    return m_mapView->isHidden();
}

void UwbPositionDataPageController::requestMap(qint64 t, bool mayWait)
{
    if (m_mapView->request(t, mayWait, now()))
        scheduleDisplay();
}

void UwbPositionDataPageController::onDisplayTimer()
{
    // The snapshot is not cleared on this way out, so the next full writeDisplay() still has the
    // newest readings to show.
    if (isPageHidden()) {
        showPendingStatus();
        return;
    }
    writeDisplay(true);
}

void UwbPositionDataPageController::showPendingStatus()
{
    const uwb::PositionSnapshot &pending = m_model.snapshot();
    if (!pending.status)
        return;
    m_model.clearStatus();
    if (!m_statusBar)
        return;
    // A message of a user action or a failure keeps the bar for its own duration: only an empty
    // bar or this page's own earlier sample message gives way.
    const QString current = m_statusBar->currentMessage();
    if (!current.isEmpty() && current != m_lastSampleStatus)
        return;
    const QString localRoleText = pending.tagsRole ? QStringLiteral("基站") : QStringLiteral("标签");
    m_lastSampleStatus = QStringLiteral("%1：%2 %3 -> %4")
                           .arg(pending.playback ? QStringLiteral("定位回放") : QStringLiteral("定位页已接收"),
                                localRoleText, uwb::macText(pending.myMac), uwb::macText(pending.peerMac));
    emit statusMessage(m_lastSampleStatus, kSampleStatusMs);
}

void UwbPositionDataPageController::flushDisplay()
{
    writeDisplay(false);
    // A map left while hidden or waiting for its pace is drawn too.
    m_mapView->drawPending(now());
}

void UwbPositionDataPageController::writeDisplay(bool mapMayWait)
{
    m_displayTimer->stop();
    const uwb::PositionSnapshot &pending = m_model.snapshot();
    if (pending.errorStats)
        setLabel(m_errorStatsLabel, QStringLiteral("CRC错误: %1").arg(m_model.crcErrors()));
    if (pending.rate)
        setLabel(m_updateRateLabel, uwb::rateText(m_model.pageRateHz()));
    if (m_peerTable.writePendingRows(m_model, now(), mapMayWait))
        scheduleDisplay();
    if (pending.sample) {
        pushPitch();
        setLabel(m_runStateLabel, pending.playback ? QStringLiteral("回放中") : QStringLiteral("运行中"));
        setLabel(m_onlineTagsLabel, QString::number(pending.online));
        setLabel(m_lastUpdateLabel, m_times.timeOfDay(pending.t));
        setLabel(m_tagIdLabel, pending.tagsRole ? uwb::macText(pending.tagMac) : QStringLiteral("--"));
        setLabel(m_tagDistanceLabel, uwb::distanceText(pending.distanceCm));
        setQualityText(uwb::qualityText(pending.errorCode, pending.rssiX100, pending.frameCount, pending.totalFrames));
        requestMap(pending.t, mapMayWait);
        // The azimuth text gives way to the mean position once one exists.
        setLabel(m_tagPositionLabel, m_mapView->map().hasMeanPosition()
                                       ? uwb::meanPositionText(m_mapView->map().meanPosition())
                                       : uwb::azimuthLabelText(pending.shownAzimuth));
    } else if (m_mapView->isPending() && mapMayWait) {
        // A map left for its pace by an earlier update, whether or not more samples come.
        requestMap(m_mapView->pendingTime(), true);
    }
    showPendingStatus();
    m_model.clearSnapshot();
}

void UwbPositionDataPageController::showTableRole()
{
    // The model has forgotten the other role's peers already.
    if (m_model.peersCleared())
        clearPeerViews();
    m_peerTable.showRole(m_model.role());
    m_mapView->setTagsRole(m_model.role() == PeerTableRole::Tags);
}

void UwbPositionDataPageController::refresh()
{
    if (m_playback)
        return;
    // The tick's texts come after those of the samples before it.
    writeDisplay(true);
    const qint64 n = now();
    setLabel(m_onlineTagsLabel, QString::number(m_model.expireTags(n)));

    // Peers that went quiet leave the map at this tick, whatever the map's pace.
    requestMap(n, false);

    if (m_model.pageRateSilent(n))
        setLabel(m_updateRateLabel, QStringLiteral("0.0 Hz"));

    for (const quint16 key : m_model.decayPeerRates(n))
        m_peerTable.showSilentRate(*m_model.peer(key));
}

void UwbPositionDataPageController::clearPeerViews()
{
    m_mapView->clearPeers();
    m_mapView->setTagsRole(m_model.role() == PeerTableRole::Tags);
    pushPitch();
    m_peerTable.clearRows();
    setLabel(m_onlineTagsLabel, QStringLiteral("0"));
}

void UwbPositionDataPageController::resetPlaybackDisplay()
{
    // Flushing first stops the display timer and draws a map still waiting, so no update from
    // before the reset comes after it. The views are cleared after the model because they read
    // from it.
    flushDisplay();
    m_model.reset();
    clearPeerViews();
    showEmptyTexts();
}

void UwbPositionDataPageController::showEmptyTexts()
{
    setLabel(m_onlineTagsLabel, QStringLiteral("0"));
    setLabel(m_errorStatsLabel, QStringLiteral("CRC错误: 0"));
    setLabel(m_updateRateLabel, QStringLiteral("0.0 Hz"));
    const QString none = QStringLiteral("--");
    setLabel(m_lastUpdateLabel, none);
    setLabel(m_tagIdLabel, none);
    setLabel(m_tagPositionLabel, none);
    setLabel(m_tagDistanceLabel, none);
    // This label may show a shortened text, so it has its own setter instead of setLabel().
    setQualityText(none);
}

void UwbPositionDataPageController::resetCrcErrors()
{
    m_model.resetCrcErrors();
    // Written at once, without waiting for a sample. An update already pending cannot bring the
    // old number back, since writeDisplay() reads the count from the model.
    setLabel(m_errorStatsLabel, QStringLiteral("CRC错误: 0"));
}

void UwbPositionDataPageController::setPlaybackMode(bool active)
{
    if (active == m_playback)
        return;
    m_recording->setPlaybackMode(active);
    m_playback = active;
    m_moduleSelector->setEnabled(!active);
    takeModuleChoice();
    resetPlaybackDisplay();
    setLabel(m_runStateLabel, active ? QStringLiteral("回放就绪") : QStringLiteral("未启动"));
}

void UwbPositionDataPageController::flushRecordBuffer()
{
    m_recording->flush();
}

void UwbPositionDataPageController::showStatus(const QString &text, int timeoutMs)
{
    // A later message replaces the one of the samples before it.
    m_model.clearStatus();
    emit statusMessage(text, timeoutMs);
}

void UwbPositionDataPageController::setLabel(QLabel *label, const QString &text)
{
    if (!label || label->text() == text)
        return;
    label->setText(text);
    if (auto *slot = dynamic_cast<LabelSlot *>(label->parentWidget()))
        slot->checkHints();
}

void UwbPositionDataPageController::pushPitch()
{
    m_mapView->setPitch(m_model.pitchX100(), m_model.pitchSource(), m_model.angleSignFlip());
}

void UwbPositionDataPageController::onAngleSignFlipToggled(bool checked)
{
    m_model.setAngleSignFlip(checked);
    pushPitch();
    showStatus(checked ? QStringLiteral("角度翻转已开启") : QStringLiteral("角度翻转已关闭"), kToggleStatusMs);
}

bool UwbPositionDataPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_qualityLabelObject && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        elideQualityText();
    return QObject::eventFilter(watched, event);
}

void UwbPositionDataPageController::setQualityText(const QString &text)
{
    m_qualityFullText = text;
    if (!m_tagQualityLabel)
        return;
    if (m_tagQualityLabel->toolTip() != text)
        m_tagQualityLabel->setToolTip(text);
    elideQualityText();
}

void UwbPositionDataPageController::elideQualityText()
{
    if (!m_tagQualityLabel)
        return;
    // A label nobody sees keeps the whole text; it is elided when shown or resized.
    QString shown = m_qualityFullText;
    if (m_tagQualityLabel->isVisible()) {
        // A text that surely fits is shown whole, as eliding would give it; only one that may
        // not fit is shaped to find out.
        const int width = m_tagQualityLabel->contentsRect().width();
        const int bound = m_qualityWidthBound.bound(m_tagQualityLabel->font(), m_qualityFullText);
        if (bound < 0 || bound > width)
            shown = m_tagQualityLabel->fontMetrics().elidedText(m_qualityFullText, Qt::ElideRight, width);
    }
    setLabel(m_tagQualityLabel, shown);
}
