#include "curves/curveplotwidget.h"

#include "curves/backgroundink.h"
#include "curves/curveplotaccessible.h"
#include "curves/curvegeometry.h"
#include "curves/curvestrokes.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QPainterPath>
#include <QWheelEvent>

#include "curves/plotpalette.h"

#include <algorithm>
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
constexpr int kLabelLeft = 6; // the value and unit texts start here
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
    forgetShown();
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
    double pixels = double(m_requestedPixels);
    if (m_requestedPixels < 0) {
        const qreal ratio = devicePixelRatioF();
        pixels = double(width()) * height() * ratio * ratio;
    }
    return int(std::ceil(pixels * 1000.0 / double(kPixelsPerSecond)));
}

void CurvePlotWidget::setBackgroundCached(bool cached)
{
    m_backgroundCached = cached;
    m_background = QImage();
    m_backgroundKey = BackgroundKey();
    forgetShown();
    update();
}

void CurvePlotWidget::setStripScrolled(bool scrolled)
{
    m_stripScrolled = scrolled;
    forgetShown();
    update();
}

void CurvePlotWidget::changeEvent(QEvent *event)
{
    // The title is drawn in the widget's font and direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        m_backgroundKey = BackgroundKey();
        forgetShown();
    }
    QWidget::changeEvent(event);
}

void CurvePlotWidget::resizeEvent(QResizeEvent *event)
{
    forgetShown();
    QWidget::resizeEvent(event);
}

CurvePlotWidget::View CurvePlotWidget::currentView(qreal pixelRatio) const
{
    View v;
    v.plot = uwb::plotRectFor(width(), height());
    v.win = visibleWindow(v.plot.width());
    BackgroundKey &key = v.key;
    key.size = size();
    key.pixelRatio = pixelRatio;
    key.title = uwb::titleLine(m_title, m_windowMs);
    key.state = !v.win.hasData ? 0 : !v.win.rangeValid ? 1 : 2;
    key.references = key.state == 2 && m_showReferenceLines && v.win.hi > v.win.lo;
    if (key.references) {
        key.lo = v.win.lo;
        key.hi = v.win.hi;
    }
    if (key.state == 2) {
        const int columns = v.plot.width();
        v.strip.leftColumn = uwb::windowLeftColumn(m_series.time(m_series.size() - 1), m_windowMs, columns);
        v.strip.firstX = uwb::stripX(m_series.time(v.win.points.first), v.strip.leftColumn, m_windowMs, columns);
        v.strip.newestX = uwb::stripX(m_series.time(m_series.size() - 1), v.strip.leftColumn, m_windowMs, columns);
        const QFontMetrics metrics = fontMetrics();
        v.labelRight = kLabelLeft + 2 + std::max(metrics.horizontalAdvance(QString::number(v.win.hi, 'f', 2)),
                                                 metrics.horizontalAdvance(QString::number(v.win.lo, 'f', 2)));
    }
    return v;
}

QRect CurvePlotWidget::bandOf(const QRect &plot)
{
    // The pen is 2 px wide with square caps, and its soft edge reaches a pixel further.
    return QRect(QPoint(plot.left() - 3, plot.top() - 3), QPoint(plot.right() + 4, plot.bottom() + 4));
}

bool CurvePlotWidget::movable(const View &shown, const View &next) const
{
    // The dashed reference lines and their texts do not repeat column by column, and a screen
    // scaled by a fraction would move the pixels by a fraction of a column.
    const qreal ratio = next.key.pixelRatio;
    return m_stripScrolled && next.key.state == 2 && !next.key.references && ratio == std::floor(ratio)
           && shown.key == next.key && shown.win.lo == next.win.lo && shown.win.hi == next.win.hi
           && shown.win.points.decimated == next.win.points.decimated;
}

void CurvePlotWidget::setTagLines(const QVector<TagLine> &lines)
{
    m_tagLines = lines;
    forgetShown();
}

void CurvePlotWidget::drawTagLines(QPainter &painter, const View &view) const
{
    const QRect &plot = view.plot;
    const int columns = plot.width();
    painter.save();
    painter.setClipRect(bandOf(plot));
    for (const TagLine &line : m_tagLines) {
        QPainterPath path;
        const qsizetype n = std::min(line.times.size(), line.values.size());
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF p(plot.left() + uwb::stripX(line.times.at(i), view.strip.leftColumn, m_windowMs, columns),
                            plot.bottom() - plot.height() * uwb::valueFraction(line.values.at(i), view.win.lo, view.win.hi));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        painter.setPen(QPen(line.colour, kCurveWidth));
        painter.drawPath(path);
    }
    painter.restore();
    // The legend, right-aligned inside the plot's top edge.
    const QFontMetrics metrics = fontMetrics();
    int x = plot.right() - 6;
    const int y = plot.top() + 6;
    for (auto it = m_tagLines.crbegin(); it != m_tagLines.crend(); ++it) {
        const int textWidth = metrics.horizontalAdvance(it->name);
        x -= textWidth;
        painter.setPen(uwb::plotpalette::kAxisText);
        painter.drawText(QPoint(x, y + metrics.ascent()), it->name);
        x -= 16;
        painter.fillRect(QRect(x, y + (metrics.height() - 10) / 2, 12, 10), it->colour);
        x -= 12;
    }
}

void CurvePlotWidget::refresh()
{
    if (!m_tagLines.isEmpty()) {
        // Several lines cannot be moved as one band: each refresh paints the whole widget.
        forgetShown();
        m_requestedPixels = -1;
        update();
        return;
    }
    // A hidden plot's pixels are not on screen, and a moved band would land on what is; it is
    // painted whole when shown, so it need not work out anything now.
    uwb::StripMove move;
    View next;
    const qreal ratio = devicePixelRatioF();
    if (m_shownValid && isVisible()) {
        next = currentView(ratio);
        if (movable(m_shown, next))
            move = uwb::planStripMove(bandOf(next.plot) & rect(), next.plot, m_shown.strip, next.strip, next.labelRight);
    }
    if (!move.possible) {
        forgetShown();
        m_requestedPixels = -1;
        update();
        return;
    }
    if (move.shift > 0)
        scroll(-move.shift, 0, bandOf(next.plot) & rect());
    qint64 pixels = 0;
    for (const QRect &r : std::as_const(move.redraw)) {
        update(r);
        pixels += qint64(r.width()) * r.height();
    }
    m_requestedPixels = qint64(double(pixels) * ratio * ratio);
    m_shown = next;
}

void CurvePlotWidget::paintBackground(QPainter &painter, const BackgroundKey &key, const QRect &area) const
{
    const int w = key.size.width();
    const int h = key.size.height();
    painter.fillRect(QRect(QPoint(0, 0), key.size) & area, kBackground);

    const QRect plot = uwb::plotRectFor(w, h);
    const int ph = plot.height();
    painter.setPen(QPen(kGrid, 1, Qt::SolidLine));
    for (int i = 0; i <= 4; ++i) {
        const int y = plot.top() + ph * i / 4;
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    painter.setPen(QPen(kFrame, 1));
    painter.drawRect(plot);

    // Texts only where the paint reaches them: shaping them costs more than the rest.
    const QRect titleRect(8, 2, w - 16, 18);
    if (area.intersects(titleRect.adjusted(0, -2, 0, 4))) {
        painter.setPen(kTitle);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, key.title);
    }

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

void CurvePlotWidget::drawBackground(QPainter &painter, const BackgroundKey &key, const QRect &area)
{
    // Copied only where the copy lands on whole device pixels at the pixmap's own scale, so
    // the pixels are those drawing it here would give.
    const QTransform t = painter.deviceTransform();
    const qreal ratio = key.pixelRatio;
    const bool aligned = t.type() <= QTransform::TxScale && t.m11() == ratio && t.m22() == ratio
                         && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!m_backgroundCached || !aligned || ratio != std::floor(ratio)) {
        paintBackground(painter, key, area);
        return;
    }
    if (m_background.isNull() || !(key == m_backgroundKey)) {
        // Drawn over in full, so an image of the right size is reused as it is.
        if (m_background.size() != key.size * ratio || m_background.devicePixelRatio() != ratio) {
            m_background = QImage(key.size * ratio, QImage::Format_RGB32); // opaque: copied, not blended
            m_background.setDevicePixelRatio(ratio);
        }
        {
            QPainter layer(&m_background);
            layer.setRenderHint(QPainter::Antialiasing, true);
            layer.setFont(font());
            layer.setLayoutDirection(layoutDirection());
            paintBackground(layer, key, QRect(QPoint(0, 0), key.size));
        }
        m_backgroundInk = uwb::inkRects(m_background, qPremultiply(kBackground.rgba()));
        m_backgroundKey = key;
    }
    // The plain colour filled, then the lines and texts copied over it: the cache's pixels.
    const int r = int(ratio);
    const QRect part = area & QRect(QPoint(0, 0), key.size);
    painter.fillRect(part, kBackground);
    const QRect devicePart(part.topLeft() * r, part.size() * r);
    for (const QRect &ink : std::as_const(m_backgroundInk)) {
        const QRect d = ink & devicePart;
        if (d.isEmpty())
            continue;
        // Whole logical pixels around it, so the copy lands 1:1 on device pixels.
        const QRect logical(QPoint(d.left() / r, d.top() / r), QPoint(d.right() / r, d.bottom() / r));
        painter.drawImage(QRectF(logical), m_background, QRectF(QPointF(logical.topLeft() * r), QSizeF(logical.size() * r)));
    }
}

void CurvePlotWidget::drawLabels(QPainter &painter, const View &view, const QRect &area) const
{
    // The texts lie left of the plot and below it; a paint of the band alone skips them.
    const QRect &plot = view.plot;
    const double lo = view.win.lo;
    const double hi = view.win.hi;
    const int h = height();
    const int pw = plot.width();
    const QRect leftColumn(0, 0, view.labelRight + 1, h);
    const QRect bottomRow(0, plot.bottom() + 5, width(), h - plot.bottom() - 5);
    const bool left = area.intersects(leftColumn);
    if (!left && !area.intersects(bottomRow))
        return;
    painter.setPen(kAxisText);
    if (left) {
        painter.drawText(QPoint(kLabelLeft, plot.top() + 4), QString::number(hi, 'f', 2));
        painter.drawText(QPoint(kLabelLeft, plot.bottom()), QString::number(lo, 'f', 2));
    }
    painter.drawText(QPoint(kLabelLeft, h - 10), m_unit);
    const QString timeCaption = QStringLiteral("时间(s)");
    painter.drawText(QPoint(uwb::timeCaptionX(plot, painter.fontMetrics().horizontalAdvance(timeCaption)), h - 10),
                     timeCaption);
    painter.drawText(QPoint(plot.left() - 8, h - 10), QString::number(-m_windowMs / 1000.0, 'f', 1));
    painter.drawText(QPoint(plot.left() + pw / 2 - 12, h - 10), QString::number(-m_windowMs / 2000.0, 'f', 1));
    painter.drawText(QPoint(plot.right() - uwb::kZeroTickInset, h - 10), QStringLiteral("0.0"));
}

void CurvePlotWidget::collectPoints(const View &view)
{
    // A dense window is drawn through each pixel column's first, lowest, highest and last point
    // (see PlotSeries), so the work of a frame follows the plot's width, not the history.
    const QRect &plot = view.plot;
    const int columns = plot.width();
    const qint64 leftColumn = view.strip.leftColumn;
    const double lo = view.win.lo;
    const double hi = view.win.hi;
    const auto pointAt = [&](int i) {
        return QPointF(plot.left() + uwb::stripX(m_series.time(i), leftColumn, m_windowMs, columns),
                       plot.bottom() - plot.height() * uwb::valueFraction(m_series.value(i), lo, hi));
    };
    m_points.clear();
    if (view.win.points.decimated) {
        for (int index : m_keptIndices)
            m_points.append(pointAt(index));
    } else {
        for (int i = view.win.points.first; i < m_series.size(); ++i)
            m_points.append(pointAt(i));
    }
}

void CurvePlotWidget::drawCurve(QPainter &painter, const QRect &area, const QRect &deviceClip)
{
    // Points run left to right. The segments reaching the area, a point more either side and a
    // few pixels of slack take in every stroke, cap and column bar that lands there; what is
    // left out lies beyond the area.
    const auto lessX = [](const QPointF &p, qreal x) { return p.x() < x; };
    auto first = std::lower_bound(m_points.cbegin(), m_points.cend(), qreal(area.left() - uwb::kStripMargin), lessX);
    if (first != m_points.cbegin())
        --first;
    auto last = std::lower_bound(first, m_points.cend(), qreal(area.right() + 1 + uwb::kStripMargin), lessX);
    if (last != m_points.cend())
        ++last;
    const QVector<QPointF> *points = &m_points;
    if (first != m_points.cbegin() || last != m_points.cend()) {
        m_piece.clear();
        m_piece.append(first, last);
        points = &m_piece;
    }
    uwb::drawCurveStrokes(painter, uwb::curveStrokes(*points, kCurveWidth), kCurve, kCurveWidth, &m_barLayer,
                          deviceClip);
}

void CurvePlotWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRegion region = event->region();
    const View view = currentView(painter.device()->devicePixelRatioF());
    const QRect band = bandOf(view.plot) & rect();
    // The pixels left as they were must show the same as these: what a refresh moved them to,
    // or what a paint of the whole band now draws.
    if ((QRegion(band) - region).isEmpty()) {
        m_shown = view;
        m_shownValid = true;
    } else if (m_shownValid && !(movable(m_shown, view) && m_shown.strip.leftColumn == view.strip.leftColumn
                                 && m_shown.strip.newestX == view.strip.newestX && m_shown.strip.firstX == view.strip.firstX)) {
        forgetShown();
        update();
    }
    if (view.key.state == 2)
        collectPoints(view);
    // Each rectangle of the area on its own, so a refresh's few columns at both ends of the plot
    // cost those columns, not the width between them.
    const bool pieces = region.rectCount() > 1;
    for (const QRect &area : region) {
        if (pieces)
            painter.setClipRect(area);
        drawBackground(painter, view.key, area);
        if (view.key.state < 2)
            continue;
        drawLabels(painter, view, area);
        if (m_tagLines.isEmpty())
            drawCurve(painter, area, pieces ? painter.deviceTransform().mapRect(area) : QRect());
    }
    painter.setClipping(false);
    if (view.key.state == 2 && !m_tagLines.isEmpty())
        drawTagLines(painter, view);
    if (hasFocus())
        drawFocus(painter);
}

void CurvePlotWidget::wheelEvent(QWheelEvent *event)
{
    const int next = uwb::windowAfterWheel(m_windowMs, event->angleDelta().y());
    if (next != m_windowMs) {
        m_windowMs = next;
        forgetShown();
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
