// The curve page's accuracy test: points taken from the chosen pair's next samples, their table
// and plot, and the exports.
#include "curves/uwbcurvedatapagecontroller.h"

#include "curves/accuracyplotwidget.h"
#include "curves/accuracysession.h"
#include "curves/accuracytestpanel.h"
#include "link/checkedwrite.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QTableWidget>

namespace {

QString stamped(const char *pattern)
{
    return QString::fromLatin1(pattern).arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
}
} // namespace

void UwbCurveDataPageController::buildAccuracyPanel()
{
    // A window of its own beside the page, so the plot keeps its room while the test runs.
    m_accuracyPanel = new AccuracyTestPanel(m_page);
    m_accuracyPanel->setWindowFlag(Qt::Window);
    m_accuracyPanel->resize(760, 620);
    connect(m_accuracyPanel, &AccuracyTestPanel::recordClicked, this,
            &UwbCurveDataPageController::onRecordPointClicked);
    connect(m_accuracyPanel, &AccuracyTestPanel::cancelClicked, this, [this] {
        m_accuracy->cancel();
        m_accuracyPanel->setTaking(false);
        m_accuracyPanel->setStatus(QStringLiteral("已取消"));
        refreshAccuracy();
    });
    connect(m_accuracyPanel, &AccuracyTestPanel::finishClicked, this, [this] { m_accuracy->finishNow(); });
    connect(m_accuracyPanel, &AccuracyTestPanel::removeClicked, this, [this] {
        const int point = m_accuracyPanel->currentPoint();
        if (point < 0)
            return;
        m_accuracy->removePoint(point);
        m_accuracyPanel->setTaking(m_accuracy->isTaking());
        refreshAccuracy();
    });
    connect(m_accuracyPanel, &AccuracyTestPanel::exportTableClicked, this, [this] {
        saveChosenFile(m_accuracyPanel, QStringLiteral("导出精度测试表格"), stamped("accuracy_test_%1.csv"), QStringLiteral("CSV (*.csv)"),
                       accuracyTableCsv().toUtf8(), QStringLiteral("已导出精度测试表格：%1"),
                       QStringLiteral("导出精度测试表格失败：%1"));
    });
    connect(m_accuracyPanel, &AccuracyTestPanel::exportPointsClicked, this, [this] {
        saveChosenFile(m_accuracyPanel, QStringLiteral("导出测试点"), stamped("accuracy_points_%1.csv"), QStringLiteral("CSV (*.csv)"),
                       uwb::accuracyPointsFile(m_accuracy->collector().points()).toUtf8(),
                       QStringLiteral("已导出测试点：%1"), QStringLiteral("导出测试点失败：%1"));
    });
    connect(m_accuracyPanel, &AccuracyTestPanel::exportPlotClicked, this, [this] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        m_accuracyPanel->plot()->grab().toImage().save(&buffer, "PNG");
        saveChosenFile(m_accuracyPanel, QStringLiteral("导出精度测试图"), stamped("accuracy_test_%1.png"), QStringLiteral("PNG (*.png)"),
                       png, QStringLiteral("已导出精度测试图：%1"), QStringLiteral("导出精度测试图失败：%1"));
    });
}

void UwbCurveDataPageController::onAccuracyTestClicked()
{
    if (!m_accuracyPanel)
        buildAccuracyPanel();
    refreshAccuracy();
    m_accuracyPanel->show();
    m_accuracyPanel->raise();
    m_accuracyPanel->activateWindow();
}

void UwbCurveDataPageController::onRecordPointClicked()
{
    // The pair on show: the chosen tag, else the anchor's only one.
    int tag = m_currentTag;
    if (tag < 0 && m_tags.size() == 1)
        tag = m_tags.first().mac;
    if (tag < 0 && m_tags.isEmpty())
        tag = m_history.ownTag(m_currentModule, m_currentAnchor);
    if (m_currentAnchor == 0 || tag < 0) {
        m_accuracyPanel->setStatus(QStringLiteral("请先选择一个基站和标签"));
        return;
    }
    uwb::AccuracySession::Request request;
    request.anchor = m_currentAnchor;
    request.tag = quint16(tag);
    request.references = m_accuracyPanel->references();
    request.samples = m_accuracyPanel->sampleCount();
    request.durationMs = m_accuracyPanel->durationMs();
    if (!m_accuracy->start(request))
        return;
    m_accuracyPanel->setTaking(true);
    m_accuracyPanel->setStatus(QStringLiteral("第 %1 点：等待 %2 → %3 的样本")
                                   .arg(m_accuracy->collector().pointCount())
                                   .arg(macText(request.anchor), macText(request.tag)));
}

void UwbCurveDataPageController::onAccuracyProgress(int taken)
{
    if (!m_accuracyPanel)
        return;
    const int samples = m_accuracyPanel->sampleCount();
    const QString of = samples > 0 ? QStringLiteral("%1/%2").arg(taken).arg(samples) : QString::number(taken);
    m_accuracyPanel->setStatus(
        QStringLiteral("第 %1 点：已取 %2 个样本").arg(m_accuracy->collector().pointCount()).arg(of));
}

void UwbCurveDataPageController::onAccuracyPointFinished(int index)
{
    if (!m_accuracyPanel)
        return;
    m_accuracyPanel->setTaking(m_accuracy->isTaking());
    m_accuracyPanel->setStatus(QStringLiteral("第 %1 点已记录：%2 个样本").arg(index + 1).arg(m_accuracy->pairSamplesTaken()));
    refreshAccuracy();
}

void UwbCurveDataPageController::refreshAccuracy()
{
    if (!m_accuracyPanel)
        return;
    QList<uwb::AccuracyTableRow> rows;
    const QList<uwb::AccuracyPointRows> points = m_accuracy->collector().rows();
    for (int i = 0; i < points.size(); ++i) {
        // A point still being taken shows once it is complete.
        if (m_accuracy->isTaking() && i == points.size() - 1)
            break;
        const auto [anchor, tag] = m_accuracy->pointPair(i);
        rows += uwb::accuracyTableRows(points.at(i), i, anchor, tag);
    }
    m_accuracyPanel->setRows(rows);
}

QString UwbCurveDataPageController::accuracyTableCsv() const
{
    QList<uwb::AccuracyPointRows> points = m_accuracy->collector().rows();
    if (m_accuracy->isTaking() && !points.isEmpty())
        points.removeLast();
    return uwb::accuracyCsv(points);
}
