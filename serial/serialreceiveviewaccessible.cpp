/*
 * Answers accessibility queries about the receive view from a copy of its shown lines. Two
 * coordinate systems meet here: clients speak in character offsets, the view in line numbers, and
 * the mirror's line starts together with its first line number convert between them.
 * scheduleUpdate arms a timer whose tick, publish, rebuilds the mirror and announces the
 * difference from the previous one. Every read goes through ensureCurrent, so between ticks
 * clients keep seeing one consistent text. The interface object holds no text of its own and
 * reaches the mirror through the view each time.
 */
#include "serial/serialreceiveviewaccessible.h"

#include "serial/serialreceiveview.h"

#include <QGroupBox>
#include <QScrollBar>

#include <algorithm>

ReceiveViewAccessText::ReceiveViewAccessText(SerialReceiveView *view)
    : QObject(view)
    , m_view(view)
{
    // Single shot, so nothing ticks while the view is idle; each scheduleUpdate arms at most one
    // tick.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kUpdateMs);
    connect(&m_timer, &QTimer::timeout, this, &ReceiveViewAccessText::publish);
}

void ReceiveViewAccessText::scheduleUpdate()
{
    // A running timer is left alone. Restarting it on every line would push the announcement back
    // for as long as lines keep arriving faster than the interval.
    if (!m_timer.isActive())
        m_timer.start();
}

ReceiveViewAccessText::Mirror ReceiveViewAccessText::build() const
{
    Mirror m;
    m.first = m_view->firstLineNumber();
    // An end below the first line gives an empty mirror, which also keeps the reserve size below
    // from going negative.
    m.end = qMax(m.first, m_view->endLineNumber());
    m.revision = m_view->revision();
    m.valid = true;
    m.starts.reserve(int(m.end - m.first));
    for (qint64 n = m.first; n < m.end; ++n) {
        // The separator goes in before each line but the first, so the text has no trailing "\n"
        // and each start points just past one. Lines "ab" and "cd" give "ab\ncd" with starts 0 and
        // 3.
        if (n > m.first)
            m.text += QLatin1Char('\n');
        m.starts.append(int(m.text.size()));
        m.text += m_view->lineText(n);
    }
    return m;
}

void ReceiveViewAccessText::ensureCurrent()
{
    // While an update is pending, clients read what was last announced; otherwise the view may
    // have changed while no client listened, and the mirror catches up at once.
    if (m_timer.isActive() && m_mirror.valid)
        return;
    // First and end numbers identify the content as long as numbering runs on. The revision is
    // compared too because restarted numbering can arrive at the same range with different lines.
    if (!m_mirror.valid || m_mirror.first != m_view->firstLineNumber() || m_mirror.end != m_view->endLineNumber()
        || m_mirror.revision != m_view->revision())
        m_mirror = build();
}

void ReceiveViewAccessText::publish()
{
    if (!m_view->isAccessibilityActive()) {
        m_mirror = Mirror(); // nobody listens: drop the copy, it is rebuilt when asked
        return;
    }
    // The old mirror is kept for the comparison, and the new one is in place before any event goes
    // out, so a client that reads back while handling an event gets the new text.
    const Mirror old = m_mirror;
    m_mirror = build();
    const Mirror &now = m_mirror;
    if (old.valid && old.revision == now.revision && now.first >= old.first && now.first <= old.end
        && now.end >= old.end) {
        // Older lines dropped at the front, new ones added at the end.
        const int dropped = int(now.first - old.first);
        const int removed = dropped < old.starts.size() ? old.starts.at(dropped) : int(old.text.size());
        if (removed > 0) {
            QAccessibleTextRemoveEvent event(m_view, 0, old.text.left(removed));
            QAccessible::updateAccessibility(&event);
        }
        const int kept = int(old.text.size()) - removed;
        const QString inserted = now.text.mid(kept);
        if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent event(m_view, kept, inserted);
            QAccessible::updateAccessibility(&event);
        }
        if (removed > 0 || !inserted.isEmpty())
            emit textChanged(removed, kept, inserted);
    } else if (old.text != now.text) {
        QAccessibleTextUpdateEvent event(m_view, 0, old.text, now.text);
        QAccessible::updateAccessibility(&event);
        emit textChanged(int(old.text.size()), 0, now.text);
    }
    // The caret sits at the end of the text, so it moves only when the length changes.
    if (!old.valid || old.text.size() != now.text.size()) {
        QAccessibleTextCursorEvent event(m_view, int(now.text.size()));
        QAccessible::updateAccessibility(&event);
    }
}

const QString &ReceiveViewAccessText::text()
{
    ensureCurrent();
    return m_mirror.text;
}

int ReceiveViewAccessText::lineOfOffset(int offset)
{
    ensureCurrent();
    const QVector<int> &starts = m_mirror.starts;
    if (starts.isEmpty())
        return -1;
    const auto it = std::upper_bound(starts.cbegin(), starts.cend(), offset);
    return qMax(0, int(it - starts.cbegin()) - 1);
}

int ReceiveViewAccessText::lineStart(int line)
{
    ensureCurrent();
    if (line < 0)
        return 0;
    return line < m_mirror.starts.size() ? m_mirror.starts.at(line) : int(m_mirror.text.size());
}

int ReceiveViewAccessText::lineEnd(int line)
{
    ensureCurrent();
    // A line's own text ends before the "\n" that starts the next one.
    return line + 1 < m_mirror.starts.size() ? m_mirror.starts.at(line + 1) - 1 : int(m_mirror.text.size());
}

int ReceiveViewAccessText::lineCount()
{
    ensureCurrent();
    return int(m_mirror.starts.size());
}

qint64 ReceiveViewAccessText::firstLineNumber()
{
    ensureCurrent();
    return m_mirror.first;
}

// ---- the interface ----

SerialReceiveViewAccessible::SerialReceiveViewAccessible(SerialReceiveView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

SerialReceiveView *SerialReceiveViewAccessible::view() const
{
    return static_cast<SerialReceiveView *>(widget());
}

ReceiveViewAccessText *SerialReceiveViewAccessible::mirror() const
{
    return view()->accessText();
}

void *SerialReceiveViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters with two base classes: the caller gets a bare void pointer, which must
    // point at the text interface part of the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State SerialReceiveViewAccessible::state() const
{
    // The role given to the base class is EditableText, so these flags are what tells clients that
    // the text can be read and selected but not changed.
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.editable = false;
    s.selectableText = true;
    return s;
}

QString SerialReceiveViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return mirror()->text();
    QString shown = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && shown.isEmpty()) {
        // Named after the box it sits in, as a sighted user reads it.
        if (auto *box = qobject_cast<QGroupBox *>(view()->parentWidget()))
            shown = box->title();
    }
    return shown;
}

void SerialReceiveViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    qint64 from = 0;
    qint64 to = 0;
    if (selectionIndex != 0 || !view()->selectedLines(&from, &to))
        return;
    ReceiveViewAccessText *m = mirror();
    const qint64 first = m->firstLineNumber();
    const int last = m->lineCount() - 1;
    if (last < 0)
        return;
    const int fromLine = int(qBound(qint64(0), from - first, qint64(last)));
    const int toLine = int(qBound(qint64(0), to - first, qint64(last)));
    *startOffset = m->lineStart(fromLine);
    *endOffset = m->lineEnd(toLine);
}

int SerialReceiveViewAccessible::selectionCount() const
{
    qint64 from = 0;
    qint64 to = 0;
    return view()->selectedLines(&from, &to) && mirror()->lineCount() > 0 ? 1 : 0;
}

void SerialReceiveViewAccessible::addSelection(int startOffset, int endOffset)
{
    // There is a single selection, so adding one replaces the present one.
    setSelection(0, startOffset, endOffset);
}

void SerialReceiveViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->clearSelection();
}

void SerialReceiveViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    ReceiveViewAccessText *m = mirror();
    if (selectionIndex != 0 || m->lineCount() == 0)
        return;
    // The view selects whole lines: every line the range touches.
    const qint64 first = m->firstLineNumber();
    const int from = m->lineOfOffset(qMin(startOffset, endOffset));
    const int to = m->lineOfOffset(qMax(qMax(startOffset, endOffset) - 1, qMin(startOffset, endOffset)));
    view()->selectLines(first + from, first + to);
}

int SerialReceiveViewAccessible::cursorPosition() const
{
    // The view follows the newest line; its caret sits after it.
    return characterCount();
}

void SerialReceiveViewAccessible::setCursorPosition(int)
{
}

QString SerialReceiveViewAccessible::text(int startOffset, int endOffset) const
{
    const QString &all = mirror()->text();
    // Out-of-range offsets are clamped, and an end before the start gives an empty string.
    const int from = qBound(0, startOffset, int(all.size()));
    const int to = qBound(from, endOffset, int(all.size()));
    return all.mid(from, to - from);
}

QString SerialReceiveViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                  int *startOffset, int *endOffset) const
{
    // Only lines need the mirror's starts; characters, words and the rest go to Qt's default
    // implementation.
    if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    ReceiveViewAccessText *m = mirror();
    *startOffset = *endOffset = 0;
    const int line = m->lineOfOffset(offset);
    if (line < 0)
        return {};
    *startOffset = m->lineStart(line);
    *endOffset = m->lineEnd(line);
    return m->text().mid(*startOffset, *endOffset - *startOffset);
}

int SerialReceiveViewAccessible::characterCount() const
{
    return int(mirror()->text().size());
}

QRect SerialReceiveViewAccessible::characterRect(int offset) const
{
    ReceiveViewAccessText *m = mirror();
    const int line = m->lineOfOffset(offset);
    if (line < 0)
        return {};
    const qint64 number = m->firstLineNumber() + line;
    const QRect row = view()->lineRect(number);
    if (row.isNull())
        return {};
    const QString lineText = m->text().mid(m->lineStart(line), offset - m->lineStart(line) + 1);
    const QFontMetrics metrics = view()->fontMetrics();
    const int column = offset - m->lineStart(line);
    const int x = view()->textLeft() + metrics.horizontalAdvance(lineText.left(column));
    // At the very end of the text there is no character to measure, so the rectangle is one pixel
    // wide, which still gives clients a caret place.
    const int w = column < lineText.size() ? metrics.horizontalAdvance(lineText.at(column)) : 1;
    const QRect local(x, row.top(), qMax(1, w), row.height());
    return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int SerialReceiveViewAccessible::offsetAtPoint(const QPoint &point) const
{
    ReceiveViewAccessText *m = mirror();
    if (m->lineCount() == 0)
        return -1;
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    const qint64 number = view()->lineNumberAt(local.y());
    // The line under the point is clamped to the mirror, which may lag behind the view by up to
    // one tick.
    const int line = int(qBound(qint64(0), number - m->firstLineNumber(), qint64(m->lineCount() - 1)));
    const int start = m->lineStart(line);
    const int end = m->lineEnd(line);
    const QString lineText = m->text().mid(start, end - start);
    const QFontMetrics metrics = view()->fontMetrics();
    int x = view()->textLeft();
    for (int column = 0; column < lineText.size(); ++column) {
        // x is the right edge of the current character, and the first edge beyond the point wins.
        // With text starting at 4 and characters 8 wide, the edges are 12 and 20, so a point at 15
        // hits column 1. A point left of the text gives column 0, one past it the line's end.
        x += metrics.horizontalAdvance(lineText.at(column));
        if (local.x() < x)
            return start + column;
    }
    return end;
}

void SerialReceiveViewAccessible::scrollToSubstring(int, int)
{
    // The view keeps its own place (following, or held by the user); clients do not move it.
}

QString SerialReceiveViewAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QAccessibleInterface *serialReceiveViewAccessibleFactory(const QString &className, QObject *object)
{
    // Returning null lets Qt go on to other factories. The class name check is what makes the
    // static cast here, and the one in view(), valid.
    if (className == QLatin1String("SerialReceiveView") && object && object->isWidgetType())
        return new SerialReceiveViewAccessible(static_cast<SerialReceiveView *>(object));
    return nullptr;
}
