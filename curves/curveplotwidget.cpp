#include "curves/curveplotwidget.h"

#include "curves/curveplotaccessible.h"
#include "curves/curvegeometry.h"
#include "curves/curvestrokes.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QPainterPath>
#include <QWheelEvent>

#include "curves/plotpalette.h"

#include <cmath>

namespace {
using uwb::plotpalette::kBackground;
const QColor kGrid(226, 232, 240);
using uwb::plotpalette::kFrame;
const QColor kTitle(15, 23, 42);
const QColor kPlaceholder(100, 116, 139);
const QColor kReference(251, 191, 36);
using uwb::plotpalette::kAxisText;
const QColor kCurve(37, 99, 235);
constexpr qreal kCurveWidth = 2;
const char *const kNoData = "暂无数据";
const char *const kNoValidData = "暂无有效数据";
} // namespace

CurvePlotWidget::CurvePlotWidget(QWidget *parent)
    : QWidget(parent)
    , m_windowMs(uwb::kDefaultWindowMs)
{
    // paintEvent fills every pixel, so the page and tab behind it need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QAccessible::installFactory(&curvePlotAccessibleFactory);
}

void CurvePlotWidget::setSeries(const QVector<double> &values, const QVector<qint64> &times,
                                const QString &unit, const QString &title, bool fixedRange,
                                bool showReferenceLines, double rangeMin, double rangeMax)
{
    m_series.assign(times, values);
    m_lengthsDiffer = values.size() != times.size();
    m_unit = unit;
    m_title = title;
    m_fixedRange = fixedRange;
    m_showReferenceLines = showReferenceLines;
    m_rangeMin = rangeMin;
    m_rangeMax = rangeMax;
}

void CurvePlotWidget::appendPoint(qint64 timeMs, double value)
{
    m_series.append(timeMs, value);
}

void CurvePlotWidget::removeFirstPoints(int count)
{
    m_series.removeFront(count);
}

QVector<double> CurvePlotWidget::values() const
{
    return QVector<double>(m_series.values().cbegin(), m_series.values().cend());
}

QVector<qint64> CurvePlotWidget::times() const
{
    return QVector<qint64>(m_series.times().cbegin(), m_series.times().cend());
}

CurvePlotWidget::Window CurvePlotWidget::visibleWindow(int columns) const
{
    Window w;
    m_keptIndices.clear();
    if (m_series.isEmpty() || m_lengthsDiffer)
        return w;
    w.points = m_series.visible(columns, m_windowMs, m_keptIndices);
    w.hasData = true;
    const uwb::ValueRange r = uwb::valueRangeFor(m_fixedRange, m_rangeMin, m_rangeMax, w.points.lowest,
                                                 w.points.highest);
    w.lo = r.lo;
    w.hi = r.hi;
    w.rangeValid = r.valid;
    return w;
}

QString CurvePlotWidget::placeholderText() const
{
    const Window w = visibleWindow(uwb::plotRectFor(width(), height()).width());
    if (!w.hasData)
        return QString::fromUtf8(kNoData);
    if (!w.rangeValid)
        return QString::fromUtf8(kNoValidData);
    return QString();
}

int CurvePlotWidget::minRepaintIntervalMs() const
{
    const qreal ratio = devicePixelRatioF();
    const double pixels = double(width()) * height() * ratio * ratio;
    return int(std::ceil(pixels * 1000.0 / double(kPixelsPerSecond)));
}

void CurvePlotWidget::setBackgroundCached(bool cached)
{
    m_backgroundCached = cached;
    m_background = QPixmap();
    m_backgroundKey = BackgroundKey();
    update();
}

void CurvePlotWidget::changeEvent(QEvent *event)
{
    // The title is drawn in the widget's font and direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        m_backgroundKey = BackgroundKey();
    QWidget::changeEvent(event);
}

void CurvePlotWidget::paintBackground(QPainter &painter, const BackgroundKey &key) const
{
    const int w = key.size.width();
    const int h = key.size.height();
    painter.fillRect(QRect(QPoint(0, 0), key.size), kBackground);

    const QRect plot = uwb::plotRectFor(w, h);
    const int ph = plot.height();
    painter.setPen(QPen(kGrid, 1, Qt::SolidLine));
    for (int i = 0; i <= 4; ++i) {
        const int y = plot.top() + ph * i / 4;
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    painter.setPen(QPen(kFrame, 1));
    painter.drawRect(plot);

    painter.setPen(kTitle);
    painter.drawText(QRect(8, 2, w - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, key.title);

    if (key.state < 2) {
        painter.setPen(kPlaceholder);
        painter.drawText(plot, Qt::AlignCenter, QString::fromUtf8(key.state == 1 ? kNoValidData : kNoData));
        return;
    }
    if (key.references) {
        painter.setPen(QPen(kReference, 1, Qt::DashLine));
        for (double d : uwb::referenceLinesFor(key.lo, key.hi)) {
            const int y = uwb::referenceLineY(plot, d, key.lo, key.hi);
            painter.drawLine(plot.left(), y, plot.right(), y);
            painter.drawText(QPoint(plot.left() + 4, y - 3), QString::number(d, 'f', 0));
        }
    }
}

void CurvePlotWidget::drawBackground(QPainter &painter, const BackgroundKey &key)
{
    // Copied only where the copy lands on whole device pixels at the pixmap's own scale, so
    // the pixels are those drawing it here would give.
    const QTransform t = painter.deviceTransform();
    const qreal ratio = key.pixelRatio;
    const bool aligned = t.type() <= QTransform::TxScale && t.m11() == ratio && t.m22() == ratio
                         && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!m_backgroundCached || !aligned || ratio != std::floor(ratio)) {
        paintBackground(painter, key);
        return;
    }
    if (m_background.isNull() || !(key == m_backgroundKey)) {
        // Drawn over in full, so a pixmap of the right size is reused as it is.
        if (m_background.size() != key.size * ratio || m_background.devicePixelRatio() != ratio) {
            m_background = QPixmap(key.size * ratio);
            m_background.setDevicePixelRatio(ratio);
        }
        QPainter layer(&m_background);
        layer.setRenderHint(QPainter::Antialiasing, true);
        layer.setFont(font());
        layer.setLayoutDirection(layoutDirection());
        paintBackground(layer, key);
        m_backgroundKey = key;
    }
    painter.drawPixmap(0, 0, m_background);
}

void CurvePlotWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width();
    const int h = height();
    const QRect plot = uwb::plotRectFor(w, h);
    const int pw = plot.width();

    const Window win = visibleWindow(pw);
    BackgroundKey key;
    key.size = size();
    key.pixelRatio = painter.device()->devicePixelRatioF();
    key.title = uwb::titleLine(m_title, m_windowMs);
    key.state = !win.hasData ? 0 : !win.rangeValid ? 1 : 2;
    const double lo = win.lo;
    const double hi = win.hi;
    key.references = key.state == 2 && m_showReferenceLines && hi > lo;
    if (key.references) {
        key.lo = lo;
        key.hi = hi;
    }
    drawBackground(painter, key);
    if (hasFocus())
        drawFocus(painter);
    if (key.state < 2)
        return;

    painter.setPen(kAxisText);
    painter.drawText(QPoint(6, plot.top() + 4), QString::number(hi, 'f', 2));
    painter.drawText(QPoint(6, plot.bottom()), QString::number(lo, 'f', 2));
    painter.drawText(QPoint(6, h - 10), m_unit);
    const QString timeCaption = QStringLiteral("时间(s)");
    painter.drawText(QPoint(uwb::timeCaptionX(plot, painter.fontMetrics().horizontalAdvance(timeCaption)), h - 10),
                     timeCaption);
    painter.drawText(QPoint(plot.left() - 8, h - 10), QString::number(-m_windowMs / 1000.0, 'f', 1));
    painter.drawText(QPoint(plot.left() + pw / 2 - 12, h - 10),
                     QString::number(-m_windowMs / 2000.0, 'f', 1));
    painter.drawText(QPoint(plot.right() - uwb::kZeroTickInset, h - 10), QStringLiteral("0.0"));

    // A dense window is drawn through each pixel column's first, lowest, highest and last point
    // (see PlotSeries), so the work of a frame follows the plot's width, not the history.
    const qint64 start = win.points.startMs;
    const auto pointAt = [&](int i) {
        return uwb::curvePoint(plot, m_series.time(i), start, m_windowMs, m_series.value(i), lo, hi);
    };
    m_points.clear();
    if (win.points.decimated) {
        for (int index : m_keptIndices)
            m_points.append(pointAt(index));
    } else {
        for (int i = win.points.first; i < m_series.size(); ++i)
            m_points.append(pointAt(i));
    }
    uwb::drawCurveStrokes(painter, uwb::curveStrokes(m_points, kCurveWidth), kCurve, kCurveWidth, &m_barLayer);
}

void CurvePlotWidget::wheelEvent(QWheelEvent *event)
{
    const int next = uwb::windowAfterWheel(m_windowMs, event->angleDelta().y());
    if (next != m_windowMs) {
        m_windowMs = next;
        update();
    }
    event->accept();
}

void CurvePlotWidget::drawFocus(QPainter &painter) const
{
    // Keyboard users see where they are: the style's focus frame just inside the edge.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = kBackground;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
