#include "curves/accuracyplotwidget.h"

#include "curves/plotpalette.h"
#include "curves/rangingstatspanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using uwb::plotpalette::kAxisText;
using uwb::plotpalette::kBackground;
using uwb::plotpalette::kFrame;
const QColor kZero(251, 191, 36);

struct Range {
    double lo = 0, hi = 0;
    void take(double v)
    {
        if (!std::isfinite(v))
            return;
        if (!valid) {
            lo = hi = v;
            valid = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void pad()
    {
        if (!valid) {
            lo = -1;
            hi = 1;
        }
        const double span = hi - lo;
        const double room = span > 0 ? span * 0.08 : std::max(std::abs(lo) * 0.1, 0.5);
        lo -= room;
        hi += room;
    }
    bool valid = false;
};

void drawPanel(QPainter &p, const QRect &area, const QString &title, const QString &unit,
               const QVector<AccuracyPlotWidget::Series> &series)
{
    const QRect plot = area.adjusted(52, 22, -10, -30);
    p.setPen(kAxisText);
    p.drawText(QRect(area.left() + 4, area.top() + 2, area.width() - 8, 18), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(kFrame);
    p.drawRect(plot);
    Range x, y;
    y.take(0);
    for (const AccuracyPlotWidget::Series &s : series) {
        for (const AccuracyPlotWidget::Point &pt : s.points) {
            x.take(pt.reference);
            const double sigma = std::isfinite(pt.sigma) ? pt.sigma : 0;
            y.take(pt.bias - sigma);
            y.take(pt.bias + sigma);
        }
    }
    x.pad();
    y.pad();
    const auto px = [&](double v) { return plot.left() + (v - x.lo) / (x.hi - x.lo) * plot.width(); };
    const auto py = [&](double v) { return plot.bottom() - (v - y.lo) / (y.hi - y.lo) * plot.height(); };
    p.setPen(kAxisText);
    p.drawText(QPointF(area.left() + 4, plot.top() + 10), QString::number(y.hi, 'f', 2));
    p.drawText(QPointF(area.left() + 4, plot.bottom()), QString::number(y.lo, 'f', 2));
    p.drawText(QPointF(plot.left(), area.bottom() - 14), QString::number(x.lo, 'f', 2));
    const QString xHi = QString::number(x.hi, 'f', 2) + QLatin1Char(' ') + unit;
    p.drawText(QPointF(plot.right() - p.fontMetrics().horizontalAdvance(xHi), area.bottom() - 14), xHi);
    QPen zero(kZero, 1, Qt::DashLine);
    p.setPen(zero);
    p.drawLine(QPointF(plot.left(), py(0)), QPointF(plot.right(), py(0)));
    // The legend on the title's line, from the right.
    int legendX = plot.right();
    for (const AccuracyPlotWidget::Series &s : series)
        legendX -= 24 + p.fontMetrics().horizontalAdvance(s.name);
    for (int i = 0; i < series.size(); ++i) {
        const QColor colour = uwb::plotpalette::seriesColour(i);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(colour);
        QPainterPath line;
        QVector<AccuracyPlotWidget::Point> sorted = series.at(i).points;
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.reference < b.reference; });
        for (const AccuracyPlotWidget::Point &pt : sorted) {
            if (!std::isfinite(pt.bias) || !std::isfinite(pt.reference))
                continue;
            const QPointF c(px(pt.reference), py(pt.bias));
            if (std::isfinite(pt.sigma) && pt.sigma > 0) {
                const double top = py(pt.bias + pt.sigma);
                const double bottom = py(pt.bias - pt.sigma);
                p.drawLine(QPointF(c.x(), top), QPointF(c.x(), bottom));
                p.drawLine(QPointF(c.x() - 4, top), QPointF(c.x() + 4, top));
                p.drawLine(QPointF(c.x() - 4, bottom), QPointF(c.x() + 4, bottom));
            }
            p.drawEllipse(c, 3, 3);
            if (line.elementCount() == 0)
                line.moveTo(c);
            else
                line.lineTo(c);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
        if (series.size() > 1 || !series.at(i).name.isEmpty()) {
            p.fillRect(QRectF(legendX, area.top() + 6, 10, 10), colour);
            p.setPen(kAxisText);
            p.drawText(QPointF(legendX + 14, area.top() + 15), series.at(i).name);
            legendX += 24 + p.fontMetrics().horizontalAdvance(series.at(i).name);
        }
    }
}

} // namespace

AccuracyPlotWidget::AccuracyPlotWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widgetAccuracyPlot"));
    setAccessibleName(QStringLiteral("精度测试图"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(420, 200);
}

void AccuracyPlotWidget::setData(const Series &distance, const QVector<Series> &angles)
{
    m_distance = distance;
    m_angles = angles;
    // What a reader hears instead of the picture: each point's reference, bias and σ.
    QStringList parts;
    const auto describe = [&parts](const QString &name, const Series &series, const QString &unit) {
        for (const Point &p : series.points) {
            parts << QStringLiteral("%1 参考 %2 偏差 %3 σ %4")
                         .arg(name, RangingStatsPanel::valueText(p.reference, unit),
                              RangingStatsPanel::valueText(p.bias, unit), RangingStatsPanel::valueText(p.sigma, unit));
        }
    };
    describe(QStringLiteral("距离"), distance, QStringLiteral("m"));
    for (const Series &s : angles)
        describe(s.name, s, QStringLiteral("°"));
    setAccessibleDescription(parts.isEmpty() ? QStringLiteral("暂无数据") : parts.join(QStringLiteral("；")));
    update();
}

void AccuracyPlotWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kBackground);
    const int half = width() / 2;
    drawPanel(p, QRect(0, 0, half, height()), QStringLiteral("偏差 - 参考距离"), QStringLiteral("m"), {m_distance});
    drawPanel(p, QRect(half, 0, width() - half, height()), QStringLiteral("角度误差 - 参考角度"),
              QStringLiteral("°"), m_angles);
}
