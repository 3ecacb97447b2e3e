#include "serial/serialreceiveview.h"

#include "serial/receivescrollbar.h"
#include "serial/serialreceiveviewaccessible.h"

#include "link/moduledefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <utility>

namespace {
// A 2 kHz stream would otherwise repaint per line; ten screens a second read as live.
constexpr int kSyncMs = 100;
// The scroll bars are dear to paint (styled gradients over their whole length) and move by
// less than a pixel per screen at the line's rate; a few updates a second are enough.
constexpr int kBarSyncMs = 400;
constexpr int kMargin = 4;
// A stream faster than the screen replaces every row at every tick; then the ticks are spaced
// so that about this many rows are painted per tick interval whatever the window's height
// (rows of a scaled screen count by their device pixels).
constexpr int kReplacedRowsPerTick = 40;
} // namespace

SerialReceiveView::SerialReceiveView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_lines(uwb::kReceiveViewMaxLines)
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &SerialReceiveView::onSyncTimer);
    setVerticalScrollBar(new ReceiveScrollBar(Qt::Vertical, this));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SerialReceiveView::onVerticalScroll);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    // Always shown: a bar that comes and goes would re-lay out the view as lines arrive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QAccessible::installFactory(&serialReceiveViewAccessibleFactory);
    m_accessibilityActive = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
}

SerialReceiveView::~SerialReceiveView()
{
    QAccessible::removeActivationObserver(this);
}

void SerialReceiveView::accessibilityActiveChanged(bool active)
{
    m_accessibilityActive = active;
    if (active)
        accessibleChanged();
}

void SerialReceiveView::setMaximumLineCount(int lines)
{
    if (lines == m_lines.capacity())
        return;
    // Only done before lines arrive; what is held is kept up to the new cap.
    uwb::ReceiveLines resized(lines);
    for (qint64 n = qMax(m_lines.first(), m_lines.end() - lines); n < m_lines.end(); ++n)
        resized.append(m_lines.at(n));
    m_lines = resized;
    ++m_revision; // renumbered from 0
    m_top = m_lines.first();
    m_heldEnd = m_lines.end();
    m_anchor = m_cursor = -1;
    m_follow = true;
    scheduleSync();
    accessibleChanged();
}

void SerialReceiveView::appendLine(const QString &line)
{
    m_lines.append(line);
    scheduleSync();
    // One flag test per line; the mirror itself runs only while a client listens.
    if (m_accessibilityActive)
        accessibleChanged();
}

void SerialReceiveView::accessibleChanged()
{
    if (m_accessibilityActive)
        accessText()->scheduleUpdate();
}

ReceiveViewAccessText *SerialReceiveView::accessText()
{
    if (!m_accessText)
        m_accessText = new ReceiveViewAccessText(this);
    return m_accessText;
}

void SerialReceiveView::clear()
{
    m_lines.clear();
    m_anchor = m_cursor = -1;
    m_widest = 0;
    m_widestChars = 0;
    m_follow = true;
    m_heldEnd = m_lines.end();
    horizontalScrollBar()->setValue(0);
    scheduleSync();
    accessibleChanged();
}

void SerialReceiveView::swapLines(uwb::ReceiveLines &lines)
{
    std::swap(m_lines, lines);
    ++m_revision; // other lines under the same numbers
    m_top = m_lines.first();
    m_heldEnd = m_lines.end();
    m_anchor = m_cursor = -1;
    m_widest = 0;
    m_widestChars = 0;
    m_follow = true;
    m_screenTop = m_screenEnd = -1; // nothing on screen is of these lines
    horizontalScrollBar()->setValue(0);
    sync(); // a user's choice: shown at once, bars and all
    accessibleChanged();
}

void SerialReceiveView::scheduleSync()
{
    // Hidden, the view does no work; showing it brings it up to date.
    if (isVisible() && !m_syncTimer.isActive())
        m_syncTimer.start();
}

void SerialReceiveView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    sync();
}

qint64 SerialReceiveView::shownEnd() const
{
    return m_paused ? qMin(m_heldEnd, m_lines.end()) : m_lines.end();
}

int SerialReceiveView::lineHeight() const
{
    return qMax(1, fontMetrics().lineSpacing());
}

int SerialReceiveView::visibleLineCount() const
{
    return qMax(1, (viewport()->height() - 2 * kMargin) / lineHeight());
}

qint64 SerialReceiveView::topLine() const
{
    const qint64 first = m_lines.first();
    const qint64 lastTop = qMax(first, shownEnd() - visibleLineCount());
    if (m_follow)
        return lastTop;
    return qBound(first, m_top, lastTop);
}

void SerialReceiveView::sync()
{
    syncScreen(true);
}

void SerialReceiveView::onSyncTimer()
{
    syncScreen(!m_barClock.isValid() || m_barClock.hasExpired(kBarSyncMs));
}

void SerialReceiveView::syncScreen(bool bars)
{
    m_syncTimer.stop();
    // Hidden, nothing is laid out; showing the view brings it up to date.
    if (!isVisible())
        return;
    const qint64 top = topLine();
    if (!m_follow)
        m_top = top;
    const qint64 end = qMin(shownEnd(), top + visibleLineCount() + 1);
    const qint64 before = m_screenTop;
    if (!scrollToShown(top, end))
        repaintAll();
    // When no row on screen is kept, a taller view waits longer for its next tick.
    const int rows = visibleLineCount();
    const bool replaced = before < 0 || top - before >= rows;
    const qreal ratio = viewport()->devicePixelRatioF();
    const qreal stretch = replaced ? qMax<qreal>(1, rows * ratio * ratio / kReplacedRowsPerTick) : 1;
    m_syncTimer.setInterval(qRound(kSyncMs * stretch));
    if (bars)
        syncBars();
}

void SerialReceiveView::repaintAll()
{
    m_screenTop = topLine();
    m_screenEnd = qMin(shownEnd(), m_screenTop + visibleLineCount() + 1);
    m_screenSize = viewport()->size();
    m_screenX = horizontalScrollBar()->value();
    m_paintPending = true;
    viewport()->update();
}

bool SerialReceiveView::scrollToShown(qint64 top, qint64 end)
{
    // New lines at the bottom move what is on screen up: the pixels already painted are
    // scrolled and only the rows that were not wholly on screen are painted, so a tick costs
    // the new lines, not the window's height. Anything else (a paint still pending, a resize,
    // a horizontal scroll, dropped or held lines) repaints it all. The margins are not scrolled:
    // the focus frame's top and bottom edges lie in them.
    if (m_paintPending || m_screenEnd <= m_screenTop || viewport()->size() != m_screenSize
        || horizontalScrollBar()->value() != m_screenX || !m_lines.contains(top))
        return false;
    const int height = lineHeight();
    const int wholeRows = (viewport()->height() - 2 * kMargin) / height;
    const qint64 delta = top - m_screenTop;
    if (delta < 0 || delta >= wholeRows || end < m_screenEnd)
        return false;
    if (delta == 0 && end == m_screenEnd)
        return true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    if (delta > 0) {
        viewport()->scroll(0, -int(delta) * height, QRect(0, kMargin, width, viewHeight - 2 * kMargin));
        viewport()->update(QRect(0, viewHeight - kMargin, width, kMargin));
    }
    const qint64 firstUnpainted = qMin(m_screenEnd, m_screenTop + wholeRows);
    const int y = kMargin + int(qMax<qint64>(0, firstUnpainted - top)) * height;
    const int bottom = qMin(viewHeight, kMargin + int(end - top) * height);
    m_screenTop = top;
    m_screenEnd = end;
    m_paintPending = true;
    if (bottom > y)
        viewport()->update(QRect(0, y, width, bottom - y));
    return true;
}

void SerialReceiveView::syncBars()
{
    m_barClock.start();
    const qint64 first = m_lines.first();
    m_barFirst = first;
    const qint64 top = topLine();
    const int rows = visibleLineCount();
    QScrollBar *bar = verticalScrollBar();
    m_syncing = true;
    bar->setRange(0, int(qMax<qint64>(0, shownEnd() - first - rows)));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(int(top - first));
    // Everything fits: the end is on screen, so new lines are followed.
    if (bar->maximum() == 0)
        m_follow = true;
    QScrollBar *hbar = horizontalScrollBar();
    // Widths are measured only for the longest lines painted; a margin covers wide glyphs.
    hbar->setRange(0, qMax(0, m_widest + 2 * kMargin + 8 * fontMetrics().averageCharWidth() - viewport()->width()));
    hbar->setPageStep(viewport()->width());
    hbar->setSingleStep(fontMetrics().averageCharWidth() * 4);
    m_syncing = false;
}

void SerialReceiveView::onVerticalScroll(int value)
{
    if (m_syncing)
        return;
    // Scrolled by the user: at the bottom it follows again, anywhere else it stays put.
    m_follow = value >= verticalScrollBar()->maximum();
    // Relative to the oldest line when the bar was last set: it is not set on every repaint.
    m_top = m_barFirst + value;
    repaintAll();
}

void SerialReceiveView::scrollContentsBy(int dx, int)
{
    // The vertical bar set by a sync follows the screen; the screen does not follow it.
    if (m_syncing && dx == 0)
        return;
    repaintAll();
}

void SerialReceiveView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    sync();
}

void SerialReceiveView::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    m_heldEnd = m_lines.end();
    sync();
    accessibleChanged();
}

void SerialReceiveView::paintEvent(QPaintEvent *event)
{
    m_paintPending = false;
    QPainter painter(viewport());
    paintLines(painter, event->rect());
    if (hasFocus()) {
        // Keyboard users see where they are: the style's focus frame inside the viewport.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void SerialReceiveView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    repaintAll();
}

void SerialReceiveView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    repaintAll();
}

void SerialReceiveView::paintLines(QPainter &painter, const QRect &exposed)
{
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int x = kMargin - horizontalScrollBar()->value();
    if (m_lines.isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            QColor colour = palette().color(QPalette::Text);
            colour.setAlpha(128);
            painter.setPen(colour);
            painter.drawText(x, kMargin + ascent, m_placeholder);
        }
        return;
    }
    // The lines of the last sync, not those appended since: the rest of the screen shows them.
    if (!m_lines.contains(m_screenTop) || m_screenEnd > shownEnd() || viewport()->size() != m_screenSize
        || horizontalScrollBar()->value() != m_screenX) {
        // Dropped lines or a resize not synced yet: everything is painted from the buffer as it is.
        if (!exposed.contains(viewport()->rect()))
            QTimer::singleShot(0, this, &SerialReceiveView::repaintAll);
        m_screenTop = topLine();
        m_screenEnd = qMin(shownEnd(), m_screenTop + visibleLineCount() + 1);
        m_screenSize = viewport()->size();
        m_screenX = horizontalScrollBar()->value();
    }
    const qint64 top = m_screenTop;
    const qint64 end = m_screenEnd;
    const qint64 selFrom = qMin(m_anchor, m_cursor);
    const qint64 selTo = qMax(m_anchor, m_cursor);
    const QFontMetrics metrics = fontMetrics();
    const int widestBefore = m_widest;
    // Only the rows the paint exposes are drawn: drawing a line shapes all of it even where the
    // painter clips it away, and a tick exposes only the new rows. One row more on either side
    // keeps a glyph that reaches into a neighbouring row whole.
    const qint64 from = qMax(top, top + qMax(0, exposed.top() - kMargin) / height - 1);
    const qint64 to = qMin(end, top + qMax(0, exposed.bottom() - kMargin) / height + 2);
    painter.setPen(palette().color(QPalette::Text));
    for (qint64 n = from; n < to; ++n) {
        const int y = kMargin + int(n - top) * height;
        const QString &line = m_lines.at(n);
        if (m_anchor >= 0 && n >= selFrom && n <= selTo) {
            painter.fillRect(QRect(0, y, viewport()->width(), height), palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
            painter.drawText(x, y + ascent, line);
            painter.setPen(palette().color(QPalette::Text));
        } else {
            painter.drawText(x, y + ascent, line);
        }
        // Only lines on screen longer than any measured before are measured (measuring shapes
        // the text a second time); the horizontal range grows as they show up.
        if (line.size() > m_widestChars) {
            m_widestChars = int(line.size());
            m_widest = qMax(m_widest, metrics.horizontalAdvance(line));
        }
    }
    if (m_widest != widestBefore)
        QTimer::singleShot(0, this, &SerialReceiveView::syncBars);
}

qint64 SerialReceiveView::lineAt(int y) const
{
    const qint64 n = topLine() + qMax(0, y - kMargin) / lineHeight();
    return qBound(m_lines.first(), n, qMax(m_lines.first(), shownEnd() - 1));
}

void SerialReceiveView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_lines.isEmpty())
        return QAbstractScrollArea::mousePressEvent(event);
    const qint64 n = lineAt(int(event->position().y()));
    if (event->modifiers() & Qt::ShiftModifier && m_anchor >= 0) {
        m_cursor = n;
    } else {
        m_anchor = m_cursor = n;
    }
    repaintAll();
}

void SerialReceiveView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const int y = int(event->position().y());
    // Dragging past an edge scrolls one line at a time.
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_cursor = lineAt(y);
    repaintAll();
}

void SerialReceiveView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void SerialReceiveView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("复制"));
    copyAction->setEnabled(m_anchor >= 0);
    QAction *allAction = menu.addAction(QStringLiteral("全选"));
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == copyAction)
        copy();
    else if (chosen == allAction)
        selectAll();
}

QString SerialReceiveView::selectedText() const
{
    if (m_anchor < 0)
        return {};
    return m_lines.text(qMin(m_anchor, m_cursor), qMax(m_anchor, m_cursor) + 1);
}

void SerialReceiveView::selectAll()
{
    if (m_lines.isEmpty())
        return;
    m_anchor = m_lines.first();
    m_cursor = shownEnd() - 1;
    repaintAll();
}

void SerialReceiveView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void SerialReceiveView::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    repaintAll();
}

QString SerialReceiveView::toPlainText() const
{
    return m_lines.text(m_lines.first(), m_lines.end());
}

QString SerialReceiveView::firstVisibleLine() const
{
    const qint64 top = topLine();
    return top < shownEnd() && m_lines.contains(top) ? m_lines.at(top) : QString();
}

QString SerialReceiveView::line(int index) const
{
    const qint64 n = m_lines.first() + index;
    return index >= 0 && m_lines.contains(n) ? m_lines.at(n) : QString();
}

bool SerialReceiveView::selectedLines(qint64 *from, qint64 *to) const
{
    if (m_anchor < 0)
        return false;
    *from = qMin(m_anchor, m_cursor);
    *to = qMax(m_anchor, m_cursor);
    return true;
}

void SerialReceiveView::selectLines(qint64 from, qint64 to)
{
    if (m_lines.isEmpty())
        return;
    const qint64 last = qMax(m_lines.first(), shownEnd() - 1);
    m_anchor = qBound(m_lines.first(), from, last);
    m_cursor = qBound(m_lines.first(), to, last);
    repaintAll();
}

void SerialReceiveView::clearSelection()
{
    m_anchor = m_cursor = -1;
    repaintAll();
}

QRect SerialReceiveView::lineRect(qint64 number) const
{
    const qint64 top = topLine();
    if (number < top || number >= qMin(shownEnd(), top + visibleLineCount() + 1))
        return {};
    return QRect(0, kMargin + int(number - top) * lineHeight(), viewport()->width(), lineHeight());
}

int SerialReceiveView::textLeft() const
{
    return kMargin - horizontalScrollBar()->value();
}
