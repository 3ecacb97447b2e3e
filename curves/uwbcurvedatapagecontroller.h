#pragma once

#include "curves/bothends.h"
#include "curves/curvehistory.h"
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

// The curve page: plots one quantity of the current anchor from the curve history (per module,
// anchor and tag). Fed by the main window from live and replayed samples. With several modules
// each module's samples are series of their own, named after their module; with one module no
// module is named.
class UwbCurveDataPageController : public QObject
{
    Q_OBJECT

public:
    // (parent, caption, initial path, filters) → the file to write, empty when cancelled.
    using SaveFileNameProvider =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    // A module's name as the page shows it (its port), empty when unknown.
    using ModuleNamer = std::function<QString(quint16 module)>;

    explicit UwbCurveDataPageController(QObject *parent = nullptr);

    // Builds the page into container once; later calls return the same page. Its layout is a
    // QVBoxLayout so a further bar can be inserted below the hint text.
    QWidget *buildUi(QWidget *container);

    void addSample(quint16 anchorId, qint64 timestampMs, int distanceCm, int angleRespAzimuth,
                   int angleRespElevation, int angleInitAzimuth, int angleInitElevation);
    // The same for a whole sample: its anchor follows the module's role, and when the anchor's
    // tags all share its id (a responder module) the sample is also kept under its tag, so one
    // tag can be shown on its own. `module`: the module that received it (the sample hub's id).
    void addSample(const uwb::RangingSample &sample, qint64 timestampMs, quint16 module = 0);
    // A replayed sample: no module sends it now, so its end (the recording module's role and own
    // MAC) stands for the module, and a session folder's files stay apart as their modules did.
    void addReplayedSample(const uwb::RangingSample &sample, qint64 timestampMs);
    void setModuleNamer(ModuleNamer namer);
    void clearAll();
    void suspendRefresh();
    void resumeRefresh();

    // Samples of the current anchor are drawn together after this delay, so a fast stream costs
    // one redraw per interval instead of one per sample.
    void setRefreshIntervalMs(int ms);

    quint16 currentAnchor() const { return m_currentAnchor; }
    // The module whose samples of the current anchor "全部" shows: the first to report it.
    quint16 currentModule() const { return m_currentModule; }
    int metric() const { return m_metric; }
    bool isSuspended() const { return m_suspended; }
    // The stored history of an anchor (at the first module holding it), null when there is none.
    const uwb::CurveSeries *series(quint16 anchorId) const;
    // One tag's history under an anchor (at the first module holding it), null when there is none.
    const uwb::CurveSeries *tagSeries(quint16 anchorId, quint16 tagId) const;
    const uwb::CurveHistory &history() const { return m_history; }
    // The tag shown alone, -1 when all samples of the anchor are shown.
    int currentTag() const { return m_currentTag; }
    // The series shown: the current module's whole anchor, or the chosen tag's.
    uwb::CurveKey shownKey() const;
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
    // One entry of the tag selector: a tag's series, or an initiator module's own (listed once
    // several modules are open, so each end of a pair can be shown).
    struct TagEntry {
        uwb::CurveKey key;
        quint16 mac;
    };
    void noteSample(const uwb::CurveFiled &filed);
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
        QString label;
    };
    QVector<StatsSource> statsSources(bool everyTag) const;
    static QString macText(int mac);
    static QString metricUnit(int metric);
    // Left edge of the plot's window: its width before the shown history's newest sample.
    bool statsWindowStart(qint64 *startMs) const;
    void listTag(const TagEntry &entry);
    bool isListed(const uwb::CurveKey &key) const;
    // An initiator module's own series as an entry of the shown anchor, unless already listed.
    void listOwnTag(quint16 module);
    // The entry's text: its MAC, and its module's name once several modules are open.
    QString entryText(const TagEntry &entry) const;
    QString moduleName(quint16 module) const;
    // A second module has reported: every text names its module from now on.
    void nameModules();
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

    uwb::CurveHistory m_history;
    // The current anchor's entries as the tag combo lists them (after "全部"): by MAC, then module.
    QList<TagEntry> m_tags;
    int m_currentTag = -1;
    uwb::CurveKey m_tagKey; // the chosen entry's series, with m_currentTag >= 0
    quint16 m_currentModule = 0;
    bool m_namesModules = false;
    ModuleNamer m_moduleNamer;
    // The replayed ends as modules: ids from kFirstReplayEnd, by role << 16 | own MAC.
    static constexpr quint16 kFirstReplayEnd = 0xff00;
    QHash<quint32, quint16> m_replayEnds;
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
