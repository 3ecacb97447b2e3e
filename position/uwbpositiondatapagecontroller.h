#pragma once

#include "position/positioncore.h"
#include "position/peertableview.h"
#include "position/positionmodel.h"
#include "position/textwidthbound.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class OpaqueLabels;
class PitchIndicatorWidget;
class PositionMap;
class PositionMapView;
class PositionModuleSelector;
class PositionRecordingControl;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;
class QWidget;

namespace uwb {
struct HubModule;
struct HubSample;
class SampleHub;
}

// Drives the position page: hands live and replayed ranging samples to the page model
// (uwb::PositionModel: per-peer state, rates, angle hold and flip, pitch, online tags), draws what
// it reports into the status panel, the peer table (PeerTableView) and the map view with its pitch
// gauge (PositionMapView) at display rate, and starts and stops the recording of live samples
// (PositionRecordingControl), which the recorder takes from the sample hub on the link's side (a
// stalled page does not hold it up).
class UwbPositionDataPageController : public QObject
{
    Q_OBJECT

public:
    using PeerTableRole = uwb::PeerTableRole;

    // Current time in ms since the epoch; replaceable so time-driven behaviour can be tested.
    using Clock = std::function<qint64()>;
    // Asks for the recording's file name (parent, caption, initial path, filters); empty = cancelled.
    using SaveFileNameProvider = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    // The page's widgets, as the window's form has them; any may be null.
    struct Widgets {
        QGraphicsView *map = nullptr;
        QWidget *pitchContainer = nullptr;
        QTableWidget *peerTable = nullptr;
        QLabel *runState = nullptr;
        QLabel *onlineTags = nullptr;
        QLabel *updateRate = nullptr;
        QLabel *lastUpdate = nullptr;
        QLabel *errorStats = nullptr;
        QLabel *tagId = nullptr;
        QLabel *tagPosition = nullptr;
        QLabel *tagDistance = nullptr;
        QLabel *tagQuality = nullptr;
        QPushButton *record = nullptr;
        QStatusBar *statusBar = nullptr;
    };

    explicit UwbPositionDataPageController(const Widgets &widgets, QObject *parent = nullptr);
    ~UwbPositionDataPageController() override;

    void setupPage();
    // The page takes the hub's position samples (live ones unless playback mode is on) and its
    // recorder the live samples a recording keeps. The hub must outlive the page's recorder
    // or be destroyed after the links feeding it have stopped.
    void setSampleHub(uwb::SampleHub *hub);

    // Several modules: the page shows the peers of every open module, each named with the module
    // that sees it ("0x0b01 @0x00a1"), or of the one chosen in the module selector. The window
    // places the selector (hidden while fewer than two modules are open) and tells the page which
    // modules are open; a change of what is shown starts the page's peers and counts over.
    QWidget *moduleSelector() const;
    void setOpenModules(const QVector<uwb::HubModule> &modules);
    // The module shown (its hub id), or 0 for every module.
    quint16 shownModule() const;
    bool namesModules() const { return m_nameModules; }

    // Labels, peer rows, map, gauge and the status message follow the samples at display rate:
    // a sample changes the page state at once and its texts are written together with those of
    // the samples after it, kDisplayIntervalMs after the first. Each update repaints the labels,
    // the table and the map (and the page's background behind the labels): 20 times a second is
    // smooth to the eye and a third less painting than 30 ms gave.
    static constexpr int kDisplayIntervalMs = 50;
    // The tooltip of the coordinate label: what its value is.
    static const QString kMeanPositionToolTip;
    // Writes the texts of the samples taken since the last display update now.
    void flushDisplay();
    // A large map is repainted less often than the texts (MapRepaint::minRepaintIntervalMs): a
    // display update that comes sooner after the map's last repaint leaves the map for a later
    // one (or the 300 ms refresh), so the map is still painted together with the texts.
    // flushDisplay() always draws it.
    int mapRepaintIntervalMs() const;
    // The peer table's pace: a display update that changed most of the cells on screen makes the
    // table's next one wait at least this long (the cells on screen at kTableCellsPerSecond), so
    // a full table of moving peers is written about ten times a second while the texts beside it
    // and the map keep their own pace; rows left waiting keep their newest values. flushDisplay()
    // always writes them.
    int tableUpdateIntervalMs() const { return m_peerTable.updateIntervalMs(); }
    static constexpr int kTableCellsPerSecond = PeerTableView::kCellsPerSecond;
    // While the window is shown on another page, only the status message (seen on every page)
    // follows at display rate; the page's own texts follow with the 300 ms refresh and are all
    // written as soon as the page is shown.
    bool isPageHidden() const;

    void setClock(Clock clock);
    void setSaveFileNameProvider(SaveFileNameProvider provider);
    // The record button's control (the window tells it the open modules).
    PositionRecordingControl *recordingControl() const { return m_recording; }

    // Read-only views of the page state.
    bool isRecording() const;
    QString recordingPath() const;
    bool playbackMode() const { return m_playback; }
    PeerTableRole tableRole() const { return m_model.role(); }
    qint64 totalFrames() const { return m_model.totalFrames(); }
    qint64 crcErrors() const { return m_model.crcErrors(); }
    qint32 pitchX100() const { return m_model.pitchX100(); }
    QString pitchSource() const { return m_model.pitchSource(); }
    const uwb::PositionModel &pageModel() const { return m_model; }
    QGraphicsScene *scene() const;
    const PositionMap &map() const;
    PitchIndicatorWidget *pitchGauge() const;
    // The width that shows the whole peer table; the status panel prefers it.
    int peerTableWidth() const { return m_peerTable.width(); }
    QWidget *mapOverlay() const;

signals:
    // Every message this page shows in the window's status bar goes out here; the bar it was
    // given is connected to it.
    void statusMessage(const QString &text, int timeoutMs);

public slots:
    // A live sample, shown at the clock's time. A recording takes its samples from the hub, not
    // from here.
    void onRangingSample(const uwb::RangingSample &sample);
    // The same, received by the link at `receivedMs` (ms since the epoch): shown at the clock's
    // time too, so the page's rates follow what it shows.
    void onLiveSample(const uwb::RangingSample &sample, qint64 receivedMs);
    // A replayed sample at its recorded time; never recorded.
    void onPlaybackSample(const uwb::RangingSample &sample, qlonglong sampleMs);
    // The same two, unpacked (adapters for the documented signatures).
    void onUwbFrameParsed(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac, uchar preambleIndex,
                          int distanceCm, ushort errorCode, int angleRespAzimuth, int angleRespElevation,
                          int angleInitAzimuth, int angleInitElevation, short rssiX100, uchar frameCount,
                          bool crcOk);
    void onPlaybackFrame(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac, uchar preambleIndex,
                         int distanceCm, ushort errorCode, int angleRespAzimuth, int angleRespElevation,
                         int angleInitAzimuth, int angleInitElevation, short rssiX100, uchar frameCount,
                         bool crcOk, qlonglong sampleMs);
    void setPlaybackMode(bool active);
    void resetPlaybackDisplay();
    // The serial page's clear restarts the CRC count here too.
    void resetCrcErrors();
    // The 300 ms refresh (online tags, peer expiry, rate decay) at the clock's time; the page's
    // timer runs it, and so can a test.
    void refresh();
    // Writes the buffered record lines now; the recorder's timer does it every 200 ms.
    void flushRecordBuffer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onAngleSignFlipToggled(bool checked);
    void showStatus(const QString &text, int timeoutMs);

private:
    // `source`: the module a sample came from while several are shown together, else 0.
    void processSample(const uwb::RangingSample &sample, qint64 t, quint16 source = 0);
    // Takes the selector's choice; true when what the page shows changed.
    bool takeModuleChoice();
    bool showsModule(quint16 module) const
    {
        if (m_moduleFilter != 0)
            return module == m_moduleFilter;
        // Samples of a module closed a moment ago may still be on their way. Before the window
        // names any open module the page takes whatever comes.
        return m_openModules.isEmpty() || m_openModules.contains(module);
    }
    void onModuleChoiceChanged();
    void onHubSample(const uwb::HubSample &sample);
    void showTableRole();
    void scheduleDisplay();
    void onDisplayTimer();
    void writeDisplay(bool mapMayWait);
    void requestMap(qint64 t, bool mayWait);
    void showPendingStatus();
    void clearPeerViews();
    void pushPitch();
    void setLabel(QLabel *label, const QString &text);
    void showEmptyTexts();
    qint64 now() const;

    // The quality label, elided to the status panel.
    void setQualityText(const QString &text);
    void elideQualityText();

    PositionMapView *m_mapView;
    PositionModuleSelector *m_moduleSelector;
    PeerTableView m_peerTable;
    QPointer<QLabel> m_runStateLabel;
    QPointer<QLabel> m_onlineTagsLabel;
    QPointer<QLabel> m_updateRateLabel;
    QPointer<QLabel> m_lastUpdateLabel;
    QPointer<QLabel> m_errorStatsLabel;
    QPointer<QLabel> m_tagIdLabel;
    QPointer<QLabel> m_tagPositionLabel;
    QPointer<QLabel> m_tagDistanceLabel;
    QPointer<QLabel> m_tagQualityLabel;
    const QObject *m_qualityLabelObject = nullptr; // the event filter's target, never dereferenced
    QPointer<QStatusBar> m_statusBar;

    PositionRecordingControl *m_recording = nullptr;
    OpaqueLabels *m_opaqueLabels = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QTimer *m_displayTimer = nullptr;
    uwb::PositionModel m_model;
    Clock m_clock;

    bool m_playback = false;
    quint16 m_moduleFilter = 0; // live samples of this module only; 0: every module
    bool m_nameModules = false;
    QVector<quint16> m_openModules;
    uwb::LocalTimeTexts m_times;
    QString m_lastSampleStatus; // the per-sample message this page showed last
    QString m_qualityFullText;
    TextWidthBound m_qualityWidthBound;
};
