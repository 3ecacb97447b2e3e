/*
 * Fits texts and columns to pixel widths. FrameItemDelegate shortens an item's text in
 * initStyleOption, which the base class calls for painting and for size hints, and paint keeps the
 * drawn row as a picture for later repaints. FieldColumns sets the table's widths: reset applies
 * them all, fitNames may widen column 0, and fillWidth then gives the last column what the
 * viewport has left, as it does again after each viewport resize.
 */
#include "inspect/fieldcolumns.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTableWidget>

namespace uwb::inspect {

namespace {
// The delegate's text margins, the grid line and a little air.
int cellPadding(const QWidget *view)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a style margin of 2, margin is 3 and the padding 2 * 3 + 8 = 14 pixels.
    return 2 * margin + 8;
}
} // namespace

QString fitFrameItemText(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString separator = QStringLiteral("  ");
    const qsizetype nameStart = text.indexOf(separator);
    // In "12:00:00.000  Foo  cmd=0x01" nameStart is 12 and tailStart 17, so the name is 17 - 12 -
    // 2 = 3 characters. Text without this layout is elided at its right end.
    const qsizetype tailStart = text.indexOf(QStringLiteral("  cmd="));
    if (nameStart < 0 || tailStart <= nameStart)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString head = text.left(nameStart + separator.size());
    const QString name = text.mid(nameStart + separator.size(), tailStart - nameStart - separator.size());
    const QString tail = text.mid(tailStart);
    const int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
    const QString shortName = room > 0 ? metrics.elidedText(name, Qt::ElideMiddle, room) : QString();
    const QString fitted = head + shortName + tail;
    // Too narrow even for that: the end is what matters most, so the start goes.
    return metrics.horizontalAdvance(fitted) <= width ? fitted : metrics.elidedText(text, Qt::ElideLeft, width);
}

void FrameItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Asked for a size hint there is no rectangle yet: the whole text is measured.
    if (option->rect.width() <= 0)
        return;
    const QWidget *view = option->widget;
    const int width = option->rect.width() - (view ? cellPadding(view) : 8);
    // The kept texts hold for one width and font only, so a change of either drops them all; so
    // does reaching kKeptTexts, which bounds the memory.
    if (width != m_fittedWidth || option->font != m_fittedFont || m_fitted.size() >= kKeptTexts) {
        m_fitted.clear();
        m_fittedWidth = width;
        m_fittedFont = option->font;
    }
    auto kept = m_fitted.constFind(option->text);
    if (kept == m_fitted.constEnd())
        kept = m_fitted.insert(option->text, fitFrameItemText(option->text, option->fontMetrics, width));
    option->text = kept.value();
}

void FrameItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_keepsPictures) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The lookup takes the item's whole text. Fitting happens only when a row is really drawn,
    // through initStyleOption.
    const QString text = index.data(Qt::DisplayRole).toString();
    const QPixmap *picture = m_pictures.find(painter, option, text);
    if (!picture) {
        QPixmap *fresh = m_pictures.add(painter, option, text);
        // Without a picture to draw on, the row is painted directly.
        if (!fresh) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QPainter onPicture(fresh);
        onPicture.setRenderHints(painter->renderHints());
        // The picture has its own origin: a row at y = 60 would otherwise be drawn 60 pixels down
        // in it. The size stays, so the text is fitted to the same width.
        QStyleOptionViewItem moved = option;
        moved.rect.moveTo(0, 0);
        QStyledItemDelegate::paint(&onPicture, moved, index);
        picture = fresh;
    }
    painter->drawPixmap(option.rect.topLeft(), *picture);
}

void FrameItemDelegate::setKeepsPictures(bool keep)
{
    // Pictures are dropped whichever way the switch goes, so none drawn before it is shown after
    // it.
    m_keepsPictures = keep;
    m_pictures.clear();
}

void MiddleElideDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
}

// m_nameWidth reads m_base because the parameter has been moved from by then; this relies on
// m_base being declared first. An empty list gives 0.
FieldColumns::FieldColumns(QTableWidget *table, QList<int> baseWidths)
    : QObject(table)
    , m_table(table)
    , m_base(std::move(baseWidths))
    , m_viewport(table->viewport())
    , m_nameWidth(m_base.value(0))
{
    table->setItemDelegateForColumn(0, new MiddleElideDelegate(table));
    table->viewport()->installEventFilter(this);
    reset();
}

void FieldColumns::reset()
{
    // Column 0 gets the width it has grown to, not its base width, so a reset does not narrow it.
    for (int column = 0; column < m_base.size() && column < m_table->columnCount(); ++column)
        m_table->setColumnWidth(column, column == 0 ? m_nameWidth : m_base.at(column));
    fillWidth();
}

void FieldColumns::fitNames(const QStringList &names)
{
    const QFontMetrics metrics = m_table->fontMetrics();
    int widest = 0;
    for (const QString &name : names)
        widest = qMax(widest, metrics.horizontalAdvance(name));
    // With a base of 120 and padding of 14, a widest name of 150 gives 164, and one of 500 gives
    // the cap, 360. The base must not exceed the cap, since qBound needs ordered limits.
    const int width = qBound(m_base.value(0), widest + cellPadding(m_table), kNameCap);
    if (width <= m_nameWidth)
        return;
    m_nameWidth = width;
    m_table->setColumnWidth(0, width);
    fillWidth();
}

void FieldColumns::fillWidth()
{
    // Needs at least two base widths and a table that already has the last of those columns;
    // otherwise nothing is resized.
    const int last = m_base.size() - 1;
    if (last < 1 || m_table->columnCount() <= last)
        return;
    int others = 0;
    for (int column = 0; column < last; ++column)
        others += m_table->columnWidth(column);
    // The note column is at least its base width; a wide window gives it the rest.
    const int width = qMax(m_base.at(last), m_table->viewport()->width() - others);
    if (m_table->columnWidth(last) != width)
        m_table->setColumnWidth(last, width);
}

bool FieldColumns::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: while the table is destroyed its viewport still sends events.
    if (event->type() == QEvent::Resize && watched == m_viewport)
        fillWidth();
    // The event is only observed; returning true would keep the resize from the table's own
    // handling.
    return false;
}

} // namespace uwb::inspect
