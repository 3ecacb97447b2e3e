#pragma once

#include "position/positioncore.h"
#include "position/textwidthbound.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class OpaqueLabels;
class PitchIndicatorWidget;
class PositionMap;
class PositionRecorder;
class QCheckBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSpacerItem;
class QSlider;
class QStatusBar;
class QTableWidget;
class QTimer;
class QWidget;

// Drives the position page: takes live and replayed ranging samples, keeps one small record per
// peer, fills the status panel and the peer table, measures rates, counts CRC errors and hands
// accepted samples to the map, the pitch gauge and (live samples only) the recorder.
class UwbPositionDataPageController : public QObject
{
    Q_OBJECT

public:
    enum class PeerTableRole { None = 0, Anchors = 1, Tags = 2 };

    // Current time in ms since the epoch; replaceable so time-driven behaviour can be tested.
    using Clock = std::function<qint64()>;
    // Asks for the recording's file name (parent, caption, initial path, filters); empty = cancelled.
    using SaveFileNameProvider =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    UwbPositionDataPageController(QGraphicsView *graphicsViewUwb2DMap, QWidget *widgetPitchDisplayContainer,
                                  QTableWidget *tableWidgetAnchorStatus, QLabel *labelRunStateValue,
                                  QLabel *labelOnlineTagsValue, QLabel *labelUpdateRateValue,
                                  QLabel *labelLastUpdateTimeValue, QLabel *labelPositionErrorStatsValue,
                                  QLabel *labelSelectedTagIdValue, QLabel *labelSelectedTagPositionValue,
                                  QLabel *labelSelectedTagDistanceValue, QLabel *labelSelectedTagQualityValue,
                                  QPushButton *pushButtonRecordPosition, QStatusBar *statusBar,
                                  QObject *parent = nullptr);
    ~UwbPositionDataPageController() override;

    void setupPage();

    // Labels, peer rows, map, gauge and the status message follow the samples at display rate:
    // a sample changes the page state at once and its texts are written together with those of
    // the samples after it, kDisplayIntervalMs after the first. Each update repaints the labels,
    // the table and the map (and the page's background behind the labels): 20 times a second is
    // smooth to the eye and a third less painting than 30 ms gave.
    static constexpr int kDisplayIntervalMs = 50;
    // Writes the texts of the samples taken since the last display update now.
    void flushDisplay();
    // While the window is shown on another page, only the status message (seen on every page)
    // follows at display rate; the page's own texts follow with the 300 ms refresh and are all
    // written as soon as the page is shown.
    bool isPageHidden() const;

    void setClock(Clock clock);
    void setSaveFileNameProvider(SaveFileNameProvider provider);

    // Read-only views of the page state.
    bool isRecording() const;
    QString recordingPath() const;
    bool playbackMode() const { return playback; }
    PeerTableRole tableRole() const { return role; }
    qint64 totalFrames() const { return totalFrameCount; }
    qint64 crcErrors() const { return crcErrorCount; }
    qint32 pitchX100() const { return pitch; }
    QString pitchSource() const { return pitchSourceText; }
    QGraphicsScene *scene() const { return mapScene; }
    const PositionMap &map() const { return *positionMap; }
    PitchIndicatorWidget *pitchGauge() const;
    // The width that shows the whole peer table; the status panel prefers it.
    int peerTableWidth() const { return tableWidth; }
    QWidget *mapOverlay() const;

public slots:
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onRateRefreshTick();
    void onRecordPositionClicked();
    void flushRecordBuffer();
    void onPrecisionSliderValueChanged(int value);
    void onViewModeToggleClicked(bool checked);
    void onAngleSignFlipToggled(bool checked);
    void onPitchDisplayToggled(bool checked);
    void onRecordingChanged(bool recording);
    void showStatus(const QString &text, int timeoutMs);

private:
    struct PeerState {
        int row = -1;
        uwb::RateWindow window;
        double rateHz = 0.0;
        qint64 lastMs = 0;
        qint32 lastRespAzimuth = uwb::kAngleAbsent;
        qint32 lastRespElevation = uwb::kAngleAbsent;
        qint32 lastInitAzimuth = uwb::kAngleAbsent;
        qint32 lastInitElevation = uwb::kAngleAbsent;
        // The row's texts of the newest sample, written at the next display update.
        bool rowPending = false;
        qint32 rowDistanceCm = 0;
        qint32 rowShown[4] = {};
        short rowRssiX100 = 0;
    };

    // What the samples since the last display update leave to be shown.
    struct PendingDisplay {
        bool errorStats = false;
        bool rate = false;
        bool sample = false;
        bool status = false;
        qint64 t = 0;
        bool tagsRole = false;
        bool playback = false;
        quint16 tagMac = 0;
        quint16 myMac = 0;
        quint16 peerMac = 0;
        qint32 distanceCm = 0;
        ushort errorCode = 0;
        short rssiX100 = 0;
        uchar frameCount = 0;
        qint64 totalFrames = 0;
        int online = 0;
        qint32 shownAzimuth = 0;
    };

    void processSample(const uwb::RangingSample &sample, qint64 t, bool recordingAllowed);
    void applyTableRole(PeerTableRole newRole);
    void writePeerRow(quint16 mac, PeerState &peer);
    void scheduleDisplay();
    void onDisplayTimer();
    void showPendingStatus();
    void setCell(int row, int column, const QString &text);
    void clearPeers();
    void pushPitch();
    void setLabel(QLabel *label, const QString &text);
    void showEmptyTexts();
    qint64 now() const;

    // Peer table columns and the quality label, sized to fit the status panel.
    void setupTableColumns();
    void fitColumn(int column, const QString &text);
    void updateTableMinimumWidth();
    void setQualityText(const QString &text);
    void elideQualityText();

    // Map view, overlay and gauge.
    void setupView();
    void renderMap(qint64 t);
    void refitView();
    void scheduleRefit();
    void layoutOverlay();
    void buildOverlay();
    void applyGridScale(int index, bool force);
    void placePitchGauge();

    QPointer<QGraphicsView> view;
    const QObject *viewObject = nullptr; // the event filter's target, never dereferenced
    QPointer<QWidget> pitchContainer;
    QPointer<QTableWidget> table;
    QPointer<QLabel> runStateLabel;
    QPointer<QLabel> onlineTagsLabel;
    QPointer<QLabel> updateRateLabel;
    QPointer<QLabel> lastUpdateLabel;
    QPointer<QLabel> errorStatsLabel;
    QPointer<QLabel> tagIdLabel;
    QPointer<QLabel> tagPositionLabel;
    QPointer<QLabel> tagDistanceLabel;
    QPointer<QLabel> tagQualityLabel;
    const QObject *qualityLabelObject = nullptr; // the event filter's target, never dereferenced
    QPointer<QPushButton> recordButton;
    QPointer<QStatusBar> statusBar;

    QGraphicsScene *mapScene = nullptr;
    PositionMap *positionMap = nullptr;
    PositionRecorder *recorder = nullptr;
    OpaqueLabels *opaqueLabels = nullptr;
    QTimer *refreshTimer = nullptr;
    QTimer *displayTimer = nullptr;
    PendingDisplay pending;
    QList<quint16> pendingRows; // peers with a row to write, in the order of their samples
    Clock clock;
    SaveFileNameProvider saveFileName;

    qint64 lastFrameMs = 0;
    // 64-bit: at 2304 samples/s a 32-bit count would overflow after about eleven days.
    qint64 totalFrameCount = 0;
    qint64 crcErrorCount = 0;
    uwb::RateWindow pageRateWindow;
    double pageRateHz = 0.0;
    QHash<quint16, PeerState> peers;
    QHash<quint16, qint64> tagLastSeen;
    PeerTableRole role = PeerTableRole::None;
    bool playback = false;
    bool angleSignFlip = false;
    bool view360 = false;
    bool pitchDisplay = false;
    qint32 pitch = uwb::kAngleAbsent;
    QString pitchSourceText;
    uwb::LocalTimeTexts times;
    QString lastSampleStatus; // the per-sample message this page showed last
    QString qualityFullText;
    int cellPadding = 0;
    int tableWidth = 0;
    QSpacerItem *tableWidthSpacer = nullptr; // owned by the table's parent layout
    TextWidthBound cellWidthBound;

    QPointer<QWidget> overlay;
    QPointer<QSlider> gridSlider;
    QPointer<QLabel> gridValueLabel;
    QPointer<QPushButton> viewModeButton;
    QPointer<QCheckBox> angleFlipCheck;
    QPointer<QCheckBox> pitchCheck;
    QPointer<PitchIndicatorWidget> gauge;
    bool refitPending = false;
    bool refitRunning = false;
};
