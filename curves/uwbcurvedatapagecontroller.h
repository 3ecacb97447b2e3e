#pragma once

#include "curves/curveseries.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <deque>

class CurvePlotWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The curve page: keeps per anchor the recent history of distance and the four angles and
// plots one quantity of the current anchor. Fed by the main window from live and replayed samples.
class UwbCurveDataPageController : public QObject
{
    Q_OBJECT

public:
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

public slots:
    void onMetricChanged(int index);
    void onClearCurrentAnchorCurveClicked();
    void onTagChanged(int index);

private:
    void storeSample(quint16 anchorId, int tagId, qint64 timestampMs, int distanceCm, int angleRespAzimuth,
                     int angleRespElevation, int angleInitAzimuth, int angleInitElevation);
    void listTag(quint16 tagId);
    void resetTagCombo();
    const uwb::CurveSeries *shownSeries() const;
    void connectUi();
    void refreshPlot();
    void showEmptyPlot();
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

    // What the plot holds of the current anchor's series, so a refresh after new samples only
    // hands over the new points and drops the trimmed ones.
    QTimer m_refreshTimer;
    int m_refreshIntervalMs = 0;
    bool m_plotInSync = false;
    qint64 m_plotEndSeq = 0;            // series points up to here have been handed over
    std::deque<qint64> m_plotPointSeqs; // series sequence number of every point in the plot
};
