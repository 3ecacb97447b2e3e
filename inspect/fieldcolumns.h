#pragma once

// Column sizing and elision of the struct debug page: field names that fit their column (or
// lose their middle, keeping the distinguishing end), a note column that takes the width a
// wide window leaves, and frame list items that never lose their CRC state.

#include "inspect/itempictures.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QStyledItemDelegate>

class QFontMetrics;
class QListView;
class QTableWidget;

namespace uwb::inspect {

// A list item "time  name  cmd=..  len=..  crc=.." fitted into width pixels: the structure name
// is shortened in its middle first, so the time, command, length and CRC state stay whole.
QString fitFrameItemText(const QString &text, const QFontMetrics &metrics, int width);

// Draws the frame list's items with fitFrameItemText. Held frames never change their text and
// the list repaints the same rows many times a second (moved up by the rows that came), so fitted
// texts are kept for the width and drawn rows are kept as pictures.
class FrameItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Off: every row is drawn afresh, as a plain delegate does.
    void setKeepsPictures(bool keep);
    bool keepsPictures() const { return m_keepsPictures; }
    int keptPictures() const { return m_pictures.size(); }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    mutable ItemPictures m_pictures;
    bool m_keepsPictures = true;
    static constexpr int kKeptTexts = 1024;
    mutable QHash<QString, QString> m_fitted;
    mutable int m_fittedWidth = -1;
    mutable QFont m_fittedFont;
};

// Elides a column's texts in the middle.
class MiddleElideDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Keeps the field table's columns: the name column as wide as the longest name shown so far (from
// the base width up to a cap; longer names are elided in the middle and shown whole as tool tips;
// it never narrows again, so frames of different structures in turn do not re-lay out the table), and
// the last column widened to the table's width when the others leave room. Owned by the table.
class FieldColumns : public QObject
{
public:
    FieldColumns(QTableWidget *table, QList<int> baseWidths);

    // The base widths again, then the name column for these names.
    void reset();
    void fitNames(const QStringList &names);
    // Widest the name column grows to.
    static constexpr int kNameCap = 360;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillWidth();

    QTableWidget *const m_table;
    const QList<int> m_base;
    const QObject *const m_viewport;
    int m_nameWidth;
};

} // namespace uwb::inspect
