#pragma once

#include "playback/playbackdialogs.h"
#include "playback/playbacktimeline.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;
class QWidget;

// Replays a loaded recording into the pages: switches the window into playback mode, emits each
// row through sampleReady (and its unpacked form frameReady) at its time (scaled by the speed) and, after every jump in time, rebuilds
// the displays with an untimed burst between rebuildStarted and rebuildFinished. Serves any number
// of control bars, which all show the same state.
class UwbPlaybackController : public QObject
{
    Q_OBJECT

public:
    // A playback timeout emits at most this many due frames before it lets the event loop run.
    static constexpr int kFramesPerTimeout = 256;
    static constexpr int kProgressIntervalMs = 50;

    explicit UwbPlaybackController(QStatusBar *statusBar, QObject *parent = nullptr);
    ~UwbPlaybackController() override;

    // Builds one more control bar into `parent` and returns it.
    QWidget *buildUi(QWidget *parent);

    // Rewinds and leaves playback mode, then loads `path`; on success enters playback mode paused
    // at 0. On failure (or a cancelled load) the previous recording stays loaded, rewound.
    bool loadRecording(const QString &path, QString *errorText = nullptr);
    // The same for a session folder: its recordings (one per module) on one time line.
    bool loadSession(const QString &folder, QString *errorText = nullptr);
    void seekTo(qint64 targetMs);

    void setDialogs(PlaybackDialogs dialogs);
    void setClock(uwb::PlaybackTimeline::Clock clock);

    const uwb::PlaybackTimeline &timeline() const { return m_timeline; }
    bool isPlaying() const { return m_timeline.isPlaying(); }
    bool playbackMode() const { return m_playbackMode; }
    QString path() const { return m_path; }
    qint64 skippedRows() const { return m_skippedRows; }
    // The recordings of the loaded session folder; empty for a single file.
    QStringList sessionFiles() const { return m_sessionFiles; }

signals:
    // Every message this page shows in the window's status bar goes out here; the bar it was
    // given is connected to it.
    void statusMessage(const QString &text, int timeoutMs);
    void playbackModeChanged(bool active);
    void rebuildStarted();
    void rebuildFinished();
    // One replayed row: the sample, its recorded time (ms since the epoch) and whether the
    // position page takes it (false for the curve-only part of a rebuild).
    void sampleReady(const uwb::RangingSample &sample, qlonglong sampleMs, bool updatePosition);
    // The same, unpacked (adapter for the documented signature).
    void frameReady(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac, uchar preambleIndex, int distanceCm,
                    ushort errorCode, int angleRespAzimuth, int angleRespElevation, int angleInitAzimuth,
                    int angleInitElevation, short rssiX100, uchar frameCount, bool crcOk, qlonglong sampleMs,
                    bool updatePosition);

private slots:
    void onOpenFileClicked();
    void onOpenSessionClicked();
    void onPlayPauseClicked();
    void onStopClicked();
    void onStepBackwardClicked();
    void onStepForwardClicked();
    void onPlaybackTimerTimeout();
    void onProgressTimerTimeout();
    void onSliderPressed();
    void onSliderMoved(int value);
    void onSliderReleased();
    void onSpeedChanged(int index);
    void onLoopToggled(bool checked);

private:
    struct ControlBar {
        QPointer<QWidget> page;
        QPointer<QLabel> fileLabel;
        QPointer<QLabel> timeLabel;
        QPointer<QPushButton> openButton;
        QPointer<QPushButton> openSessionButton;
        QPointer<QPushButton> playButton;
        QPointer<QPushButton> stopButton;
        QPointer<QPushButton> previousButton;
        QPointer<QPushButton> nextButton;
        QPointer<QSlider> slider;
        QPointer<QComboBox> speedBox;
        QPointer<QCheckBox> loopBox;
    };

    void emitFrame(int index, bool updatePosition);
    void enterPlaybackMode();
    void scheduleNext();
    void startPlayback();
    void pausePlayback();
    void stopToStart(bool leavePlaybackMode);
    void refreshBars();
    void setSliders(int value, const QSlider *except = nullptr);
    void updateTimeLabels(qint64 positionMs);
    void updateFileLabels();
    void fixTimeLabelWidths();
    void showStatus(const QString &text, int timeoutMs);
    QWidget *dialogParent() const;
    // Loads what the user chose and says how it went.
    void openChosen(QWidget *parent, const QString &path, bool session);
    bool load(const QString &path, bool session, QString *errorText);

    QPointer<QStatusBar> m_statusBar;
    uwb::PlaybackTimeline m_timeline;
    QString m_path;
    QStringList m_sessionFiles;
    qint64 m_skippedRows = 0;
    qint64 m_grownFromBytes = -1; // the size at open of a file that grew while it loaded, else -1
    bool m_playbackMode = false;
    bool m_dragging = false;
    bool m_wasPlaying = false;
    bool m_loading = false;
    bool m_lastLoadCancelled = false;
    QPointer<QSlider> m_pressedSlider;
    QTimer *m_playbackTimer = nullptr;
    QTimer *m_progressTimer = nullptr;
    QList<ControlBar> m_bars;
    PlaybackDialogs m_dialogs;
};
