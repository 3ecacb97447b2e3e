// The curve page's statistics: figures of the plot's visible window per tag, the histogram of
// the shown values and their export.
#include "curves/uwbcurvedatapagecontroller.h"

#include "curves/curvegeometry.h"
#include "curves/curveplotwidget.h"
#include "curves/rangingstatspanel.h"
#include "curves/statshistogramwidget.h"
#include "curves/accuracytestpanel.h"
#include "curves/windowstats.h"
#include "link/checkedwrite.h"

#include <QDateTime>
#include <QEvent>
#include "link/lastfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace {
constexpr int kHistogramWidth = 280;
constexpr int kExportStatusMs = 4000;

QString defaultSaveFileName(QWidget *parent, const QString &caption, const QString &initialPath,
                            const QString &filters)
{
    const QString chosen =
        QFileDialog::getSaveFileName(parent, caption, uwb::dialogStartPath(QStringLiteral("stats"), initialPath), filters);
    uwb::rememberDialogChoice(QStringLiteral("stats"), chosen);
    return chosen;
}
} // namespace

void UwbCurveDataPageController::buildStats(QGridLayout *grid)
{
    // Beside the selectors, in the height they already take, so the plot keeps its size.
    m_statsPanel = new RangingStatsPanel(m_page);
    m_statsPanel->setItem(m_metric, metricUnit(m_metric));
    // The Ignored vertical policy keeps the panel's own size hint from making the three rows
    // taller; the histogram gets the same treatment.
    m_statsPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_histogram = new StatsHistogramWidget(m_page);
    m_histogram->setFixedWidth(kHistogramWidth);
    m_histogram->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    m_histogram->hide();
    // Both widgets span rows 0 to 2. The panel's column takes the stretch, so extra width goes
    // there while the histogram stays at kHistogramWidth.
    grid->addWidget(m_statsPanel, 0, 2, 3, 1);
    grid->addWidget(m_histogram, 0, 3, 3, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(1, 160);
    grid->setHorizontalSpacing(12);
}

void UwbCurveDataPageController::setStatsIntervalMs(int ms)
{
    m_statsTimer.setInterval(std::max(ms, 0));
}

void UwbCurveDataPageController::setSaveFileNameProvider(SaveFileNameProvider provider)
{
    m_saveFileName = std::move(provider);
}

void UwbCurveDataPageController::scheduleStatsUpdate()
{
    // A running timer is left alone instead of restarted, since under a steady stream of samples
    // each restart would push the update back again.
    if (m_statsPanel && !m_suspended && !m_statsTimer.isActive())
        m_statsTimer.start();
}

bool UwbCurveDataPageController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only watched and still reaches its widget. Scheduling instead of computing lets
    // the plot handle the wheel before its window width is read, and the show case makes up for
    // updates that updateStats dropped while the page was hidden.
    if ((watched == m_plot && event->type() == QEvent::Wheel) || (watched == m_page && event->type() == QEvent::Show))
        scheduleStatsUpdate();
    return QObject::eventFilter(watched, event);
}

QVector<UwbCurveDataPageController::StatsSource> UwbCurveDataPageController::statsSources(bool everyTag) const
{
    QVector<StatsSource> sources;
    if (m_currentAnchor == 0)
        return sources;
    if (!everyTag && m_currentTag >= 0) {
        if (const uwb::CurveSeries *s = m_history.series(m_tagKey))
            sources.append({m_currentTag, s, entryText({m_tagKey, quint16(m_currentTag)})});
        return sources;
    }
    for (const TagEntry &entry : m_tags) {
        if (const uwb::CurveSeries *s = m_history.series(entry.key))
            sources.append({int(entry.mac), s, entryText(entry)});
    }
    // A module that is itself the tag: the anchor's own history is that one tag's.
    if (m_tags.isEmpty()) {
        if (const uwb::CurveSeries *s = m_history.series(shownKey())) {
            const int own = m_history.ownTag(m_currentModule, m_currentAnchor);
            sources.append({own, s, own >= 0 ? macText(own) : QStringLiteral("--")});
        }
    }
    return sources;
}

// startMs is written only when the result is true. The window hangs on the newest sample and not
// on the clock, so it stays filled when samples stop: a newest time of 60000 ms and a 10000 ms
// window give 50000.
bool UwbCurveDataPageController::statsWindowStart(qint64 *startMs) const
{
    const uwb::CurveSeries *shown = m_plot && m_currentAnchor != 0 ? shownSeries() : nullptr;
    if (!shown || shown->isEmpty())
        return false;
    *startMs = uwb::timeBefore(shown->times().back(), m_plot->windowMs());
    return true;
}

void UwbCurveDataPageController::updateStats()
{
    if (!m_statsPanel || m_suspended || !m_page->isVisible())
        return;
    const std::optional<double> reference = m_statsPanel->reference();
    QVector<RangingStatsPanel::Row> rows;
    qint64 start = 0;
    const bool haveWindow = statsWindowStart(&start);
    const QVector<StatsSource> sources = haveWindow ? statsSources(false) : QVector<StatsSource>();
    if (haveWindow) {
        for (const StatsSource &source : sources) {
            rows.append({source.label, uwb::windowStats(*source.series, m_metric, start, reference, m_statsValues)});
        }
    }
    m_statsPanel->setRows(rows);
    if (!m_statsPanel->isHistogramChecked())
        return;
    // The values behind the rows: the chosen row's, else those of all of them together.
    uwb::HistogramBins bins;
    if (haveWindow) {
        m_statsValues.clear();
        const int selected = m_statsPanel->selectedRow();
        for (int i = 0; i < sources.size(); ++i) {
            if (selected < 0 || selected == i)
                uwb::collectWindowValues(*sources.at(i).series, m_metric, start, m_statsValues);
        }
        bins = uwb::histogramBins(m_statsValues, m_statsValues.summary({}));
    }
    m_histogram->setHistogram(bins, reference, metricUnit(m_metric));
    m_histogram->update();
}

QList<uwb::RangingStatsRow> UwbCurveDataPageController::windowStatsRows() const
{
    QList<uwb::RangingStatsRow> rows;
    qint64 start = 0;
    if (!m_statsPanel || !statsWindowStart(&start))
        return rows;
    const uwb::StatsReferences references = m_statsPanel->references();
    // Passing true takes every tag even when one is chosen, but start still comes from the shown
    // history, so all rows cover the time from the same moment. Two tags give two times
    // kStatsItemCount rows.
    for (const StatsSource &source : statsSources(true)) {
        for (int item = 0; item < uwb::kStatsItemCount; ++item) {
            rows.append({m_currentAnchor, quint16(std::max(source.tag, 0)), item,
                         uwb::windowStats(*source.series, item, start, references[std::size_t(item)],
                                          m_statsValues)});
        }
    }
    return rows;
}

bool UwbCurveDataPageController::exportStats(const QString &path, QString *errorText) const
{
    return uwb::saveWholeFile(path, uwb::statsCsv(windowStatsRows()).toUtf8(), errorText);
}

void UwbCurveDataPageController::onExportStatsClicked()
{
    const QString suggested = QStringLiteral("ranging_stats_%1.csv")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    saveChosenFile(m_page, QStringLiteral("导出统计"), suggested, QStringLiteral("CSV (*.csv)"),
                   uwb::statsCsv(windowStatsRows()).toUtf8(), QStringLiteral("已导出统计：%1"),
                   QStringLiteral("导出统计失败：%1"));
}

void UwbCurveDataPageController::saveChosenFile(QWidget *parent, const QString &caption, const QString &suggested,
                                                const QString &filter, const QByteArray &bytes,
                                                const QString &doneText, const QString &failedText)
{
    const SaveFileNameProvider choose = m_saveFileName ? m_saveFileName : SaveFileNameProvider(defaultSaveFileName);
    const QString path = choose(parent, caption, suggested, filter);
    if (path.isEmpty())
        return;
    QString error;
    const bool saved = uwb::saveWholeFile(path, bytes, &error);
    const QString text = saved ? doneText.arg(QFileInfo(path).fileName()) : failedText.arg(error);
    emit statusMessage(text, kExportStatusMs);
    if (m_accuracyPanel && parent == m_accuracyPanel)
        m_accuracyPanel->setStatus(text);
}
