#pragma once

#include <QStyledItemDelegate>

#include <QFont>
#include <QPointer>
#include <QStyle>

// Paints the peer table's plain one-line cells with one text layout instead of the several the
// style's item drawing makes per cell (size, elision, drawing), placed as the style places it:
// the picture is the same. Cells with anything more (selection, focus, icons, check boxes, a
// background, text that needs eliding or wrapping) are left to the style, and so is every cell
// when a sample cell drawn both ways does not come out the same with the current style and font.
class PeerCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether the last style and font checked draw plain cells this way (false before any paint).
    bool drawsPlainCellsItself() const { return m_checked && m_matched; }

private:
    static bool isPlain(const QStyleOptionViewItem &option);
    // false when the text does not fit on one line
    static bool drawPlainText(QPainter *painter, const QStyleOptionViewItem &option);
    bool matchesStyle(const QStyleOptionViewItem &option) const;

    // The style and font the sample cell was last compared with, and whether it matched.
    mutable QPointer<const QStyle> m_checkedStyle;
    mutable QFont m_checkedFont;
    mutable bool m_checked = false;
    mutable bool m_matched = false;
};
