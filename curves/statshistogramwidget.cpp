/*
 * Paints a histogram from bins that are computed elsewhere. The setter stores bins, reference and
 * unit, and the next paint reads them. Painting maps values linearly onto the pixels of a frame
 * whose range takes in the bins and the reference, then writes the two ends of that range and the
 * number of values below it.
 */
#include "curves/statshistogramwidget.h"

#include "curves/rangingstatspanel.h"

#include "curves/plotpalette.h"

#include <QPainter>

#include <algorithm>

namespace {
using uwb::plotpalette::kBackground;
using uwb::plotpalette::kFrame;
const QColor kBar(37, 99, 235);
const QColor kReference(220, 38, 38);
const QColor &kText = uwb::plotpalette::kAxisText;
} // namespace

StatsHistogramWidget::StatsHistogramWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widgetStatsHistogram"));
    setAccessibleName(QStringLiteral("直方图"));
    // Qt does not clear the background before painting, so paintEvent has to fill the whole
    // rectangle itself, also when there is nothing to show.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatsHistogramWidget::setHistogram(const uwb::HistogramBins &bins, std::optional<double> reference,
                                        const QString &unit)
{
    m_bins = bins;
    m_reference = reference;
    m_unit = unit;
}

double StatsHistogramWidget::rangeLow() const
{
    const double lo = m_bins.lo;
    // Bins from 2.0 with a reference of 1.5 start the range at 1.5, so the reference line stays
    // inside the frame.
    return m_reference ? std::min(lo, *m_reference) : lo;
}

double StatsHistogramWidget::rangeHigh() const
{
    // The upper end follows from the bins: 10 bins of width 0.1 from 2.0 end at 3.0.
    const double hi = m_bins.lo + m_bins.width * m_bins.counts.size();
    return m_reference ? std::max(hi, *m_reference) : hi;
}

void StatsHistogramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const int textHeight = fontMetrics().height();
    // One line of text is kept free below the frame. The lower limit of 4 keeps the area's size
    // positive in a very small widget.
    const QRect area(4, 2, std::max(width() - 8, 4), std::max(height() - textHeight - 6, 4));
    painter.setPen(kFrame);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const int maxCount = m_bins.maxCount();
    // Leaving here also keeps the bar heights from being divided by a count of zero.
    if (maxCount <= 0 || m_bins.width <= 0) {
        painter.setPen(kText);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("暂无数据"));
        return;
    }
    const double lo = rangeLow();
    const double span = std::max(rangeHigh() - lo, 1e-12);
    // The low end lands on the left pixel and the high end on the right one: with left 4 and width
    // 101, a value halfway lands at 4 + 0.5 * 100 = 54.
    const auto xOf = [&](double v) { return area.left() + (v - lo) / span * (area.width() - 1); };
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBar);
    for (int i = 0; i < m_bins.counts.size(); ++i) {
        const int n = m_bins.counts.at(i);
        if (n == 0)
            continue;
        const double x0 = xOf(m_bins.lo + m_bins.width * i);
        const double x1 = xOf(m_bins.lo + m_bins.width * (i + 1));
        // The fullest bin stays 4 pixels short of the area's height: in an area 104 high, 5 values
        // against a maximum of 10 give a bar of 50.
        const double h = double(n) / maxCount * (area.height() - 4);
        // One pixel is taken off as a gap to the next bar, but a narrow bin still gets a bar 1
        // pixel wide.
        painter.drawRect(QRectF(x0, area.bottom() - h, std::max(x1 - x0 - 1.0, 1.0), h));
    }
    if (m_reference) {
        painter.setPen(QPen(kReference, 1));
        const double x = xOf(*m_reference);
        // Drawn after the bars, so that they do not cover it.
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter.setPen(kText);
    const QRect below(area.left(), area.bottom() + 2, area.width(), textHeight);
    painter.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, RangingStatsPanel::valueText(lo, m_unit));
    painter.drawText(below, Qt::AlignRight | Qt::AlignVCenter, RangingStatsPanel::valueText(lo + span, m_unit));
    int total = 0;
    for (const int n : m_bins.counts)
        total += n;
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("n=%1").arg(total));
}
