#include "curves/uwbcurvedatapagecontroller.h"

#include "curves/bothendswindow.h"
#include "curves/accuracysession.h"
#include "curves/curveplotwidget.h"
#include "curves/plotpalette.h"
#include "curves/rangingstatspanel.h"
#include "curves/statshistogramwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDefaultRefreshIntervalMs = 30;
constexpr int kDefaultStatsIntervalMs = 250;
constexpr const char *kLinePerTagKey = "curves/linePerTag";
constexpr qint64 kBothEndsWindowMs = 300000; // as long as the curves' own history
constexpr double kAngleRangeMin = -90.0;
constexpr double kAngleRangeMax = 90.0;

struct MetricInfo
{
    const char *name;
    const char *unit;
};
// Indexed by metric number, so the order has to match the metric constants that the combo box
// carries as item data. The texts are read as UTF-8.
constexpr MetricInfo kMetrics[uwb::kCurveMetricCount] = {
    {"距离", "m"},
    {"Resp方位角", "°"},
    {"Resp俯仰角", "°"},
    {"Init方位角", "°"},
    {"Init俯仰角", "°"},
};

// Everything but distance is treated as an angle; the result goes to the plot together with the
// limits -90 and 90.
bool isAngleMetric(int metric)
{
    return metric != uwb::MetricDistance;
}

} // namespace

QString UwbCurveDataPageController::macText(int mac)
{
    // Padded with zeros to four lower-case digits: 171 becomes "0x00ab".
    return QStringLiteral("0x%1").arg(mac, 4, 16, QLatin1Char('0'));
}

QString UwbCurveDataPageController::metricUnit(int metric)
{
    // A number outside the table is clamped instead of read past the end, so -1 gives the unit of
    // the first metric.
    return QString::fromUtf8(kMetrics[std::clamp(metric, 0, uwb::kCurveMetricCount - 1)].unit);
}

UwbCurveDataPageController::UwbCurveDataPageController(QObject *parent)
    : QObject(parent)
{
    m_bothEnds.setWindowMs(kBothEndsWindowMs);
    m_refreshTimer.setSingleShot(true);
    m_refreshIntervalMs = kDefaultRefreshIntervalMs;
    m_refreshTimer.setInterval(m_refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &UwbCurveDataPageController::flushPlotUpdate);
    m_statsTimer.setSingleShot(true);
    m_statsTimer.setInterval(kDefaultStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &UwbCurveDataPageController::updateStats);
    m_accuracy = new uwb::AccuracySession(this);
    connect(m_accuracy, &uwb::AccuracySession::progress, this, &UwbCurveDataPageController::onAccuracyProgress);
    connect(m_accuracy, &uwb::AccuracySession::pointFinished, this,
            &UwbCurveDataPageController::onAccuracyPointFinished);
}

QWidget *UwbCurveDataPageController::buildUi(QWidget *container)
{
    if (m_page)
        return m_page;

    m_page = new QWidget(container);
    m_page->setObjectName(QStringLiteral("widgetUwbCurvePage"));
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto *hint = new QLabel(QStringLiteral("曲线数据来源于定位数据流，鼠标滚轮可缩放X轴时间窗口"), m_page);
    hint->setStyleSheet(QStringLiteral("QLabel{color:#475569;}"));
    layout->addWidget(hint);

    auto *grid = new QGridLayout();
    m_metricCombo = new QComboBox(m_page);
    m_metricCombo->setObjectName(QStringLiteral("comboBoxCurveMetric"));
    const QString degree(QChar(0x00B0));
    m_metricCombo->addItem(QStringLiteral("距离 (m)"), uwb::MetricDistance);
    m_metricCombo->addItem(QStringLiteral("Resp方位角(%1)").arg(degree), uwb::MetricRespAzimuth);
    m_metricCombo->addItem(QStringLiteral("Resp俯仰角(%1)").arg(degree), uwb::MetricRespElevation);
    m_metricCombo->addItem(QStringLiteral("Init方位角(%1)").arg(degree), uwb::MetricInitAzimuth);
    m_metricCombo->addItem(QStringLiteral("Init俯仰角(%1)").arg(degree), uwb::MetricInitElevation);
    m_anchorLabel = new QLabel(QStringLiteral("--"), m_page);
    m_anchorLabel->setObjectName(QStringLiteral("labelCurveAnchor"));
    grid->addWidget(new QLabel(QStringLiteral("数据项"), m_page), 0, 0);
    grid->addWidget(m_metricCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("当前基站"), m_page), 1, 0);
    grid->addWidget(m_anchorLabel, 1, 1);
    m_tagCombo = new QComboBox(m_page);
    m_tagCombo->setObjectName(QStringLiteral("comboBoxCurveTag"));
    resetTagCombo();
    grid->addWidget(new QLabel(QStringLiteral("标签"), m_page), 2, 0);
    grid->addWidget(m_tagCombo, 2, 1);
    m_linePerTag = new QCheckBox(QStringLiteral("每个标签一条线"), m_page);
    m_linePerTag->setObjectName(QStringLiteral("checkBoxCurveLinePerTag"));
    m_linePerTag->setChecked(QSettings().value(QLatin1String(kLinePerTagKey), false).toBool());
    grid->addWidget(m_linePerTag, 3, 0);
    // Under the tag, only while an anchor and a tag are both received.
    m_bothEndsButton = new QPushButton(QStringLiteral("两端对比"), m_page);
    m_bothEndsButton->setObjectName(QStringLiteral("pushButtonBothEnds"));
    m_bothEndsButton->setVisible(!m_bothEnds.pairsWithBothEnds().isEmpty());
    grid->addWidget(m_bothEndsButton, 3, 1);
    buildStats(grid);
    layout->addLayout(grid);

    m_plot = new CurvePlotWidget(m_page);
    m_plot->setObjectName(QStringLiteral("curvePlotWidget"));
    m_plot->setMinimumHeight(300);
    m_plot->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_plot, 1);

    m_clearButton = new QPushButton(QStringLiteral("清空当前基站曲线"), m_page);
    m_clearButton->setObjectName(QStringLiteral("pushButtonClearCurve"));
    layout->addWidget(m_clearButton, 0, Qt::AlignRight);

    connectUi();
    refreshPlot();
    return m_page;
}

void UwbCurveDataPageController::connectUi()
{
    connect(m_metricCombo, &QComboBox::currentIndexChanged, this,
            &UwbCurveDataPageController::onMetricChanged);
    connect(m_clearButton, &QPushButton::clicked, this,
            &UwbCurveDataPageController::onClearCurrentAnchorCurveClicked);
    connect(m_bothEndsButton, &QPushButton::clicked, this, &UwbCurveDataPageController::onBothEndsClicked);
    connect(m_tagCombo, &QComboBox::currentIndexChanged, this, &UwbCurveDataPageController::onTagChanged);
    connect(m_linePerTag, &QCheckBox::toggled, this, &UwbCurveDataPageController::onLinePerTagToggled);
    connect(m_statsPanel, &RangingStatsPanel::referenceChanged, this,
            &UwbCurveDataPageController::scheduleStatsUpdate);
    connect(m_statsPanel, &RangingStatsPanel::histogramToggled, m_histogram, &QWidget::setVisible);
    connect(m_statsPanel, &RangingStatsPanel::histogramToggled, this,
            &UwbCurveDataPageController::scheduleStatsUpdate);
    connect(m_statsPanel, &RangingStatsPanel::exportClicked, this,
            &UwbCurveDataPageController::onExportStatsClicked);
    connect(m_statsPanel, &RangingStatsPanel::selectedRowChanged, this,
            &UwbCurveDataPageController::scheduleStatsUpdate);
    connect(m_statsPanel, &RangingStatsPanel::accuracyTestClicked, this,
            &UwbCurveDataPageController::onAccuracyTestClicked);
    // The plot's window changes with the wheel and the figures follow it; a hidden page skips
    // them until it is shown.
    m_plot->installEventFilter(this);
    m_page->installEventFilter(this);
}

void UwbCurveDataPageController::resetTagCombo()
{
    // The list and the choice are reset even before the page is built; the combo box merely
    // mirrors them.
    m_tags.clear();
    m_currentTag = -1;
    if (!m_tagCombo)
        return;
    // Clearing and refilling moves the current index without a choice by the user. Refreshing the
    // plot is left to the caller.
    const QSignalBlocker blocker(m_tagCombo);
    m_tagCombo->clear();
    m_tagCombo->addItem(QStringLiteral("全部"), -1);
}

bool UwbCurveDataPageController::isListed(const uwb::CurveKey &key) const
{
    for (const TagEntry &entry : m_tags) {
        if (entry.key == key)
            return true;
    }
    return false;
}

void UwbCurveDataPageController::listTag(const TagEntry &entry)
{
    const auto at = std::lower_bound(m_tags.begin(), m_tags.end(), entry, [](const TagEntry &a, const TagEntry &b) {
        return a.mac != b.mac ? a.mac < b.mac : a.key.module < b.key.module;
    });
    const int index = int(at - m_tags.begin());
    m_tags.insert(index, entry);
    if (!m_tagCombo)
        return;
    // The choice stays on its tag; onTagChanged ignores an unchanged tag anyway.
    const QSignalBlocker blocker(m_tagCombo);
    m_tagCombo->insertItem(index + 1, entryText(entry), int(entry.mac));
}

QString UwbCurveDataPageController::moduleName(quint16 module) const
{
    for (auto it = m_replayEnds.cbegin(); it != m_replayEnds.cend(); ++it) {
        if (it.value() == module)
            return QStringLiteral("%1 %2").arg(it.key() >> 16 ? QStringLiteral("INIT") : QStringLiteral("RESP"),
                                              macText(int(it.key() & 0xffff)));
    }
    const QString name = m_moduleNamer ? m_moduleNamer(module) : QString();
    return name.isEmpty() ? QStringLiteral("模块 %1").arg(module) : name;
}

QString UwbCurveDataPageController::entryText(const TagEntry &entry) const
{
    if (!m_namesModules)
        return macText(entry.mac);
    return QStringLiteral("%1 (%2)").arg(macText(entry.mac), moduleName(entry.key.module));
}

void UwbCurveDataPageController::setModuleNamer(ModuleNamer namer)
{
    m_moduleNamer = std::move(namer);
}

void UwbCurveDataPageController::nameModules()
{
    m_namesModules = true;
    // An initiator's own series becomes an entry beside the anchor's tags.
    for (const quint16 module : m_history.modulesOf(m_currentAnchor))
        listOwnTag(module);
    if (m_tagCombo) {
        for (int i = 0; i < m_tags.size(); ++i)
            m_tagCombo->setItemText(i + 1, entryText(m_tags.at(i)));
    }
    if (!m_suspended)
        refreshPlot();
}

void UwbCurveDataPageController::listOwnTag(quint16 module)
{
    // Only a module without tags of the shown anchor listed has its own series as an entry.
    const int own = m_history.ownTag(module, m_currentAnchor);
    if (own < 0)
        return;
    for (const TagEntry &entry : std::as_const(m_tags)) {
        if (entry.key.module == module)
            return;
    }
    listTag({{module, m_currentAnchor, uwb::CurveKey::kWholeAnchor}, quint16(own)});
}

const uwb::CurveSeries *UwbCurveDataPageController::tagSeries(quint16 anchorId, quint16 tagId) const
{
    return m_history.firstSeries(anchorId, int(tagId));
}

uwb::CurveKey UwbCurveDataPageController::shownKey() const
{
    return m_currentTag < 0 ? uwb::CurveKey{m_currentModule, m_currentAnchor, uwb::CurveKey::kWholeAnchor} : m_tagKey;
}

const uwb::CurveSeries *UwbCurveDataPageController::shownSeries() const
{
    return m_history.series(shownKey());
}

void UwbCurveDataPageController::setRefreshIntervalMs(int ms)
{
    // A negative interval becomes 0. With 0 the timer is started without asking the plot for its
    // own minimum interval.
    m_refreshIntervalMs = std::max(ms, 0);
    m_refreshTimer.setInterval(m_refreshIntervalMs);
}

const uwb::CurveSeries *UwbCurveDataPageController::series(quint16 anchorId) const
{
    return m_history.firstSeries(anchorId);
}

void UwbCurveDataPageController::addSample(quint16 anchorId, qint64 timestampMs, int distanceCm,
                                           int angleRespAzimuth, int angleRespElevation,
                                           int angleInitAzimuth, int angleInitElevation)
{
    const uwb::CurveKey key{0, anchorId, uwb::CurveKey::kWholeAnchor};
    noteSample(m_history.append(key, timestampMs, distanceCm, angleRespAzimuth, angleRespElevation,
                                angleInitAzimuth, angleInitElevation));
}

void UwbCurveDataPageController::addSample(const uwb::RangingSample &sample, qint64 timestampMs, quint16 module)
{
    // Only once a second module is received can a pair have both ends: one module costs a lookup.
    if (m_bothEnds.add(sample, timestampMs) && m_bothEndsButton && m_bothEndsButton->isHidden()
        && !m_bothEnds.pairsWithBothEnds().isEmpty())
        m_bothEndsButton->show();
    m_accuracy->addSample(sample, timestampMs);
    noteSample(m_history.add(module, sample, timestampMs));
}

void UwbCurveDataPageController::addReplayedSample(const uwb::RangingSample &sample, qint64 timestampMs)
{
    const quint32 end = (quint32(sample.deviceType != 0) << 16) | sample.myMac;
    auto it = m_replayEnds.constFind(end);
    if (it == m_replayEnds.constEnd()) {
        // Past the last id, further ends share it rather than reach the live modules' ids.
        const int id = std::min(int(kFirstReplayEnd) + int(m_replayEnds.size()), 0xffff);
        it = m_replayEnds.insert(end, quint16(id));
    }
    addSample(sample, timestampMs, it.value());
}

void UwbCurveDataPageController::noteSample(const uwb::CurveFiled &filed)
{
    const uwb::CurveKey &key = filed.key;
    // The first anchor after start or clearAll becomes the shown one and stays so, with the
    // module that reported it first.
    if (m_currentAnchor == 0) {
        m_currentAnchor = key.anchor;
        m_currentModule = key.module;
        m_plotInSync = false;
    }
    if (!m_namesModules && m_history.moduleCount() > 1)
        nameModules();
    if (m_currentAnchor != key.anchor)
        return;
    // A series is listed as it begins (again, after its anchor's curve was cleared: then it may be
    // listed already).
    if (key.tag >= 0) {
        if (filed.newSeries && !isListed(key))
            listTag({key, quint16(key.tag)});
    } else if (m_namesModules && filed.newSeries) {
        listOwnTag(key.module);
    }
    // "全部" follows every sample of the anchor (its tags' lines and figures too).
    if ((m_currentTag < 0 || m_tagKey == key) && !m_suspended) {
        schedulePlotUpdate();
        scheduleStatsUpdate();
    }
}

void UwbCurveDataPageController::schedulePlotUpdate()
{
    // A plot of many pixels is refreshed less often, so a large window costs no more per second.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start(m_refreshIntervalMs > 0 && m_plot ? std::max(m_refreshIntervalMs, m_plot->minRepaintIntervalMs())
                                                             : m_refreshIntervalMs);
}

void UwbCurveDataPageController::flushPlotUpdate()
{
    if (m_suspended || !m_plot)
        return;
    const uwb::CurveSeries *s = m_plotInSync ? shownSeries() : nullptr;
    if (!s) {
        refreshPlot();
        return;
    }
    const std::deque<qint64> &times = s->times();
    const std::deque<double> &values = s->values(m_metric);
    for (qint64 seq = std::max(m_plotEndSeq, s->firstSeq()); seq < s->endSeq(); ++seq) {
        const auto i = std::size_t(seq - s->firstSeq());
        if (std::isfinite(values[i])) {
            m_plot->appendPoint(times[i], values[i]);
            m_plotPointSeqs.push_back(seq);
        }
    }
    m_plotEndSeq = s->endSeq();
    int dropped = 0;
    while (!m_plotPointSeqs.empty() && m_plotPointSeqs.front() < s->firstSeq()) {
        m_plotPointSeqs.pop_front();
        ++dropped;
    }
    m_plot->removeFirstPoints(dropped);
    updateTagLines();
    m_plot->refresh();
}

void UwbCurveDataPageController::refreshPlot()
{
    m_refreshTimer.stop();
    scheduleStatsUpdate();
    m_plotInSync = false;
    m_plotPointSeqs.clear();
    if (!m_plot || !m_anchorLabel)
        return;
    if (m_currentAnchor == 0) {
        m_anchorLabel->setText(QStringLiteral("--"));
        showEmptyPlot();
        return;
    }
    m_anchorLabel->setText(macText(m_currentAnchor));
    const uwb::CurveSeries *s = shownSeries();
    if (!s) {
        showEmptyPlot();
        return;
    }

    const int metric = m_metric;
    const std::deque<qint64> &times = s->times();
    const std::deque<double> &values = s->values(metric);
    const std::size_t n = std::min(times.size(), values.size());
    QVector<double> plotValues;
    QVector<qint64> plotTimes;
    plotValues.reserve(qsizetype(n));
    plotTimes.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i]))
            continue;
        plotValues.push_back(values[i]);
        plotTimes.push_back(times[i]);
        m_plotPointSeqs.push_back(s->firstSeq() + qint64(i));
    }
    QString title = QStringLiteral("%1 曲线 (基站 %2)")
                        .arg(QString::fromUtf8(kMetrics[metric].name), m_anchorLabel->text());
    if (m_currentTag >= 0)
        title.insert(title.size() - 1, QStringLiteral(", 标签 %1").arg(macText(m_currentTag)));
    if (m_namesModules)
        title.insert(title.size() - 1, QStringLiteral(", 模块 %1").arg(moduleName(shownKey().module)));
    const bool angle = isAngleMetric(metric);
    m_plot->setSeries(plotValues, plotTimes, QString::fromUtf8(kMetrics[metric].unit), title, angle,
                      angle, kAngleRangeMin, kAngleRangeMax);
    m_plotEndSeq = s->firstSeq() + qint64(n);
    m_plotInSync = true;
    updateTagLines();
    m_plot->update();
}

void UwbCurveDataPageController::onLinePerTagToggled(bool checked)
{
    QSettings().setValue(QLatin1String(kLinePerTagKey), checked);
    refreshPlot();
}

void UwbCurveDataPageController::updateTagLines()
{
    QVector<CurvePlotWidget::TagLine> lines;
    qint64 start = 0;
    if (m_linePerTag->isChecked() && m_currentTag < 0 && m_tags.size() > 1 && statsWindowStart(&start)) {
        for (int i = 0; i < m_tags.size(); ++i) {
            const uwb::CurveSeries *s = m_history.series(m_tags.at(i).key);
            if (!s)
                continue;
            CurvePlotWidget::TagLine line{entryText(m_tags.at(i)), uwb::plotpalette::seriesColour(i), {}, {}};
            const std::deque<qint64> &times = s->times();
            const std::deque<double> &values = s->values(m_metric);
            const std::size_t n = std::min(times.size(), values.size());
            // From the last point before the window, so each line enters at the left edge.
            auto from = std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(n), start)
                                    - times.begin());
            from = from > 0 ? from - 1 : 0;
            for (std::size_t k = from; k < n; ++k) {
                if (std::isfinite(values[k])) {
                    line.times.append(times[k]);
                    line.values.append(values[k]);
                }
            }
            lines.append(line);
        }
    }
    if (!lines.isEmpty() || !m_plot->tagLines().isEmpty())
        m_plot->setTagLines(lines);
}

void UwbCurveDataPageController::showEmptyPlot()
{
    const bool angle = isAngleMetric(m_metric);
    m_plot->setSeries({}, {}, QString(), QStringLiteral("UWB曲线数据"), angle, angle, kAngleRangeMin,
                      kAngleRangeMax);
    m_plot->update();
}

void UwbCurveDataPageController::onMetricChanged(int index)
{
    if (!m_metricCombo || index < 0 || index >= m_metricCombo->count())
        return;
    m_metric = std::clamp(m_metricCombo->itemData(index).toInt(), 0, uwb::kCurveMetricCount - 1);
    // The panel gets the item and unit before refreshPlot schedules new figures, since it formats
    // rows with the unit it has at that time.
    if (m_statsPanel)
        m_statsPanel->setItem(m_metric, metricUnit(m_metric));
    refreshPlot();
}

void UwbCurveDataPageController::onClearCurrentAnchorCurveClicked()
{
    if (m_currentAnchor == 0)
        return;
    // The anchor stays current: its curve starts again from its next sample, and so do its tags'.
    m_history.removeAnchor(m_currentAnchor);
    refreshPlot();
}

void UwbCurveDataPageController::onTagChanged(int index)
{
    if (!m_tagCombo || index < 0 || index >= m_tagCombo->count())
        return;
    const int entry = index - 1; // the combo lists "全部", then m_tags
    const bool isEntry = entry >= 0 && entry < m_tags.size();
    const uwb::CurveKey key = isEntry ? m_tags.at(entry).key : uwb::CurveKey();
    const int tag = isEntry ? int(m_tags.at(entry).mac) : -1;
    if (tag == m_currentTag && (tag < 0 || key == m_tagKey))
        return;
    m_currentTag = tag;
    m_tagKey = key;
    refreshPlot();
}

BothEndsWindow *UwbCurveDataPageController::bothEndsWindow() const
{
    return m_bothEndsWindow;
}

void UwbCurveDataPageController::onBothEndsClicked()
{
    if (!m_bothEndsWindow)
        m_bothEndsWindow = new BothEndsWindow(m_bothEnds, m_page);
    m_bothEndsWindow->show();
    m_bothEndsWindow->raise();
}

void UwbCurveDataPageController::clearAll()
{
    m_bothEnds.clear();
    if (m_bothEndsButton)
        m_bothEndsButton->hide();
    m_history.clear();
    m_replayEnds.clear();
    resetTagCombo();
    m_currentAnchor = 0;
    m_currentModule = 0;
    m_namesModules = false;
    m_plotInSync = false;
    m_plotPointSeqs.clear();
    if (!m_suspended)
        refreshPlot();
}

void UwbCurveDataPageController::suspendRefresh()
{
    // The flag keeps storeSample from starting the timers again, while samples go on being stored.
    m_suspended = true;
    m_refreshTimer.stop();
    m_statsTimer.stop();
}

void UwbCurveDataPageController::resumeRefresh()
{
    // Samples stored in the meantime are not in the plot yet; the rebuild brings them in at once
    // and starts the figures again.
    m_suspended = false;
    refreshPlot();
}
