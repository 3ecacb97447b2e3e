#include "curves/bothendswindow.h"

#include "curves/curveplotwidget.h"
#include "link/hextext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString pairText(const uwb::BothEndsKey &key)
{
    return QStringLiteral("基站 %1 ↔ 标签 %2")
        .arg(uwb::hextext::shortAddressText(key.anchor), uwb::hextext::shortAddressText(key.tag));
}

QString figure(double value, int decimals, const char *unit)
{
    return std::isfinite(value) ? QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(unit))
                                : QStringLiteral("—");
}

QString ruleText(uwb::PairingRule rule)
{
    switch (rule) {
    case uwb::PairingRule::FrameCounter:
        return QStringLiteral("按帧计数配对");
    case uwb::PairingRule::ReceiveTime:
        return QStringLiteral("按接收时间配对（半个测距间隔内）");
    case uwb::PairingRule::None:
        break;
    }
    return QStringLiteral("未能配对");
}

quint32 keyData(const uwb::BothEndsKey &key) { return quint32(key.anchor) << 16 | key.tag; }

} // namespace

BothEndsWindow::BothEndsWindow(const uwb::BothEndsCollector &ends, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ends(ends)
{
    setObjectName(QStringLiteral("widgetBothEnds"));
    setWindowTitle(QStringLiteral("两端对比"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("测距对："), this));
    m_pairCombo = new QComboBox(this);
    m_pairCombo->setObjectName(QStringLiteral("comboBoxBothEndsPair"));
    top->addWidget(m_pairCombo, 1);
    layout->addLayout(top);
    const auto plot = [this, layout](const char *name) {
        auto *p = new CurvePlotWidget(this);
        p->setObjectName(QLatin1String(name));
        p->setMinimumHeight(140);
        layout->addWidget(p, 1);
        return p;
    };
    m_anchorPlot = plot("plotBothEndsAnchor");
    m_tagPlot = plot("plotBothEndsTag");
    m_diffPlot = plot("plotBothEndsDifference");
    m_figuresLabel = new QLabel(this);
    m_figuresLabel->setObjectName(QStringLiteral("labelBothEndsFigures"));
    m_figuresLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_figuresLabel);
    resize(900, 640);

    m_timer.setInterval(kRefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &BothEndsWindow::refresh);
    connect(m_pairCombo, &QComboBox::currentIndexChanged, this, &BothEndsWindow::onPairChanged);
    refresh();
}

void BothEndsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_timer.start();
}

void BothEndsWindow::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

bool BothEndsWindow::showPair(const uwb::BothEndsKey &key)
{
    listPairs();
    const int index = m_pairCombo->findData(keyData(key));
    if (index < 0)
        return false;
    m_pairCombo->setCurrentIndex(index);
    m_current = key;
    m_hasCurrent = true;
    refresh();
    return true;
}

void BothEndsWindow::onPairChanged(int index)
{
    if (index < 0)
        return;
    const quint32 data = m_pairCombo->itemData(index).toUInt();
    m_current = {quint16(data >> 16), quint16(data & 0xFFFF)};
    m_hasCurrent = true;
    refresh();
}

void BothEndsWindow::listPairs()
{
    const QList<uwb::BothEndsKey> pairs = m_ends.pairsWithBothEnds();
    const QSignalBlocker block(m_pairCombo);
    bool same = m_pairCombo->count() == pairs.size();
    for (int i = 0; same && i < pairs.size(); ++i)
        same = m_pairCombo->itemData(i).toUInt() == keyData(pairs.at(i));
    if (!same) {
        m_pairCombo->clear();
        for (const uwb::BothEndsKey &key : pairs)
            m_pairCombo->addItem(pairText(key), keyData(key));
    }
    int index = m_hasCurrent ? m_pairCombo->findData(keyData(m_current)) : -1;
    if (index < 0 && !pairs.isEmpty()) {
        index = 0;
        m_current = pairs.first();
        m_hasCurrent = true;
    }
    m_pairCombo->setCurrentIndex(index);
}

void BothEndsWindow::refresh()
{
    listPairs();
    QVector<double> anchorValues, tagValues, diffValues;
    QVector<qint64> anchorTimes, tagTimes;
    uwb::BothEndsResult result;
    if (m_hasCurrent && m_pairCombo->currentIndex() >= 0) {
        const QVector<uwb::EndReport> atAnchor = m_ends.anchorEnd(m_current);
        const QVector<uwb::EndReport> atTag = m_ends.tagEnd(m_current);
        for (const uwb::EndReport &r : atAnchor) {
            anchorTimes.append(r.timeMs);
            anchorValues.append(r.distanceCm / 100.0);
        }
        for (const uwb::EndReport &r : atTag) {
            tagTimes.append(r.timeMs);
            tagValues.append(r.distanceCm / 100.0);
        }
        result = uwb::pairBothEnds(atAnchor, atTag);
    } else {
        result.figures = uwb::bothEndsFigures({});
    }
    QVector<qint64> diffTimes;
    for (const uwb::EndPair &p : std::as_const(result.pairs)) {
        diffTimes.append(p.anchorTimeMs);
        diffValues.append((p.tagCm - p.anchorCm) / 100.0);
    }
    m_anchorPlot->setSeries(anchorValues, anchorTimes, QStringLiteral("m"), QStringLiteral("基站端距离"), false, false,
                            0, 0);
    m_tagPlot->setSeries(tagValues, tagTimes, QStringLiteral("m"), QStringLiteral("标签端距离"), false, false, 0, 0);
    m_diffPlot->setSeries(diffValues, diffTimes, QStringLiteral("m"), QStringLiteral("差值（标签 − 基站）"), false,
                          false, 0, 0);
    m_anchorPlot->update();
    m_tagPlot->update();
    m_diffPlot->update();
    m_figures = result.figures;
    showFigures();
}

void BothEndsWindow::showFigures()
{
    const uwb::BothEndsFigures &f = m_figures;
    m_figuresLabel->setText(QStringLiteral("%1    配对数 %2    平均差 %3    σ %4    P95 |差| %5    接收时间平均偏移 %6")
                                .arg(ruleText(f.rule))
                                .arg(f.pairs)
                                .arg(figure(f.meanDiffM, 4, "m"), figure(f.stdDiffM, 4, "m"),
                                     figure(f.p95AbsDiffM, 4, "m"), figure(f.meanOffsetMs, 1, "ms")));
}
