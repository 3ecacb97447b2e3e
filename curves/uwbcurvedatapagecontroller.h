#pragma once

#include "curves/bothends.h"
#include "curves/curveseries.h"
#include "curves/rangingstats.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class BothEndsWindow;
class AccuracyTestPanel;
class CurvePlotWidget;
class RangingStatsPanel;
namespace uwb {
class AccuracySession;
}
class StatsHistogramWidget;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// The curve page: keeps per anchor the recent history of distance and the four angles and
// plots one quantity of the current anchor. Fed by the main window from live and replayed samples.
class UwbCurveDataPageController : public QObject
{
    Q_OBJECT

public:
    // (parent, caption, initial path, filters) → the file to write, empty when cancelled.
    using SaveFileNameProvider =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    explicit UwbCurveDataPageController(QObject *parent = nullptr);

    // Builds the page into container once; later calls return the same page. Its layout is a
    // QVBoxLayout so a further bar can be inserted below the hint text.
    QWidget *buildUi(QWidget *container);

    void addSample(quint16 anchorId, qint64 timestampMs, int distanceCm, int angleRespAzimuth,
                   int angleRespElevation, int angleInitAzimuth, int angleInitElevation);
    // The same for a whole sample: its anchor follows the module's role, and when the anchor's
    // tags all share its id (a responder module) the sample is also kept under its tag, so one
    // tag can be shown on its own.
    void addSample(const uwb::RangingSample &sample, qint64 timestampMs);
    void clearAll();
    void suspendRefresh();
    void resumeRefresh();

    // Samples of the current anchor are drawn together after this delay, so a fast stream costs
    // one redraw per interval instead of one per sample.
    void setRefreshIntervalMs(int ms);

    quint16 currentAnchor() const { return m_currentAnchor; }
    int metric() const { return m_metric; }
    bool isSuspended() const { return m_suspended; }
    // The stored history of an anchor, null when there is none.
    const uwb::CurveSeries *series(quint16 anchorId) const;
    // One tag's history under an anchor, null when there is none.
    const uwb::CurveSeries *tagSeries(quint16 anchorId, quint16 tagId) const;
    // The tag shown alone, -1 when all samples of the anchor are shown.
    int currentTag() const { return m_currentTag; }
    CurvePlotWidget *plot() const { return m_plot; }
    // Both ends of every anchor-tag pair whose anchor and tag are both received (the last five
    // minutes): what "两端对比" shows. Its button appears once a pair has both ends.
    const uwb::BothEndsCollector &bothEnds() const { return m_bothEnds; }
    BothEndsWindow *bothEndsWindow() const;

    // Statistics of the plot's visible window: the panel's figures follow the samples after at
    // most this delay (coalesced, so their cost does not follow the line's rate).
    void setStatsIntervalMs(int ms);
    RangingStatsPanel *statsPanel() const { return m_statsPanel; }
    StatsHistogramWidget *histogram() const { return m_histogram; }
    // Every tag's figures of all five items in the visible window, with the panel's references:
    // what "导出统计" writes.
    QList<uwb::RangingStatsRow> windowStatsRows() const;
    void setSaveFileNameProvider(SaveFileNameProvider provider);
    // Writes windowStatsRows as CSV; false with the reason in errorText.
    bool exportStats(const QString &path, QString *errorText) const;

    // The accuracy test ("精度测试"): its window (built when first opened) and its points.
    AccuracyTestPanel *accuracyPanel() const { return m_accuracyPanel; }
    const uwb::AccuracySession &accuracySession() const { return *m_accuracy; }
    // The figures of every point as `kavrelo-cli stats --points` writes them.
    QString accuracyTableCsv() const;

signals:
    void statusMessage(const QString &text, int timeoutMs);

public slots:
    void onMetricChanged(int index);
    void onClearCurrentAnchorCurveClicked();
    void onTagChanged(int index);
    void onExportStatsClicked();
    // "两端对比": the pair's both ends in a window of their own.
    void onBothEndsClicked();
    void onAccuracyTestClicked();
    void onRecordPointClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void storeSample(quint16 anchorId, int tagId, qint64 timestampMs, int distanceCm, int angleRespAzimuth,
                     int angleRespElevation, int angleInitAzimuth, int angleInitElevation);
    void buildStats(QGridLayout *grid);
    void buildAccuracyPanel();
    void refreshAccuracy();
    void onAccuracyProgress(int taken);
    void onAccuracyPointFinished(int index);
    // Asks for a file name and writes the bytes there, reporting the outcome in the status bar.
    void saveChosenFile(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter,
                        const QByteArray &bytes, const QString &doneText, const QString &failedText);
    void scheduleStatsUpdate();
    void updateStats();
    // The histories the figures come from, one per tag: the chosen tag's, or every tag's.
    struct StatsSource {
        int tag; // -1 when unknown
        const uwb::CurveSeries *series;
    };
    QVector<StatsSource> statsSources(bool everyTag) const;
    static QString macText(int mac);
    static QString metricUnit(int metric);
    // Left edge of the plot's window: its width before the shown history's newest sample.
    bool statsWindowStart(qint64 *startMs) const;
    void listTag(quint16 tagId);
    void resetTagCombo();
    const uwb::CurveSeries *shownSeries() const;
    void connectUi();
    void refreshPlot();
    void showEmptyPlot();
    // With "每个标签一条线" and every tag shown: one line per tag over the window, else none.
    void updateTagLines();
    void onLinePerTagToggled(bool checked);
    void schedulePlotUpdate();
    void flushPlotUpdate();

    QHash<quint16, uwb::CurveSeries> m_series;
    // Per-tag histories, keyed by anchor << 16 | tag, beside the anchor's own.
    QHash<quint32, uwb::CurveSeries> m_tagSeries;
    QList<quint16> m_tags; // tags seen for the current anchor, ascending, as the tag combo lists them
    int m_currentTag = -1;
    int m_metric = uwb::MetricDistance;
    quint16 m_currentAnchor = 0;
    bool m_suspended = false;

    QWidget *m_page = nullptr;
    QComboBox *m_metricCombo = nullptr;
    QLabel *m_anchorLabel = nullptr;
    QComboBox *m_tagCombo = nullptr;
    CurvePlotWidget *m_plot = nullptr;
    QPushButton *m_clearButton = nullptr;
    QCheckBox *m_linePerTag = nullptr;
    QPushButton *m_bothEndsButton = nullptr;
    QPointer<BothEndsWindow> m_bothEndsWindow;
    uwb::BothEndsCollector m_bothEnds;
    RangingStatsPanel *m_statsPanel = nullptr;
    StatsHistogramWidget *m_histogram = nullptr;

    QTimer m_statsTimer;
    // The module's own address per anchor: the tag of an initiator's samples.
    QHash<quint16, quint16> m_ownTag;
    mutable uwb::StatsTally m_statsValues; // scratch for the figures, reused
    SaveFileNameProvider m_saveFileName;
    uwb::AccuracySession *m_accuracy = nullptr;
    AccuracyTestPanel *m_accuracyPanel = nullptr;

    // What the plot holds of the current anchor's series, so a refresh after new samples only
    // hands over the new points and drops the trimmed ones.
    QTimer m_refreshTimer;
    int m_refreshIntervalMs = 0;
    bool m_plotInSync = false;
    qint64 m_plotEndSeq = 0;            // series points up to here have been handed over
    std::deque<qint64> m_plotPointSeqs; // series sequence number of every point in the plot
};
