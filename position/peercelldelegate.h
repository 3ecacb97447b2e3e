#pragma once

#include <QStyledItemDelegate>

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRawFont>
#include <QVector>
#include <QStyle>

// Paints the peer table's plain one-line cells with one text layout instead of the several the
// style's item drawing makes per cell (size, elision, drawing), placed as the style places it:
// the picture is the same. Cells with anything more (selection, focus, icons, check boxes, a
// background, text that needs eliding or wrapping) are left to the style, and so is every cell
// when a sample cell drawn both ways does not come out the same with the current style and font.
// Left-aligned texts of the few characters numbers are written with are drawn from glyphs looked
// up once per font, without shaping each text again, once texts drawn both ways match for that font.
class PeerCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether the last style and font checked draw plain cells this way (false before any paint).
    bool drawsPlainCellsItself() const { return m_checked && m_matched; }
    // How many cells were drawn from the looked-up glyphs so far.
    int cellsDrawnFromGlyphs() const { return m_cellsFromGlyphs; }

private:
    static bool isPlain(const QStyleOptionViewItem &option);
    // false when the text does not fit on one line
    bool drawPlainText(QPainter *painter, const QStyleOptionViewItem &option) const;
    static bool drawLaidOutText(QPainter *painter, const QStyleOptionViewItem &option);
    bool matchesStyle(const QStyleOptionViewItem &option) const;

    // The glyph and advance of each number character in one font, as its text layout sets them.
    struct NumberGlyphs {
        QFont font;
        QRawFont raw;
        qreal ascent = 0;
        int lineHeight = 0;
        struct Glyph {
            quint32 glyph;
            qreal advance;
            int slot; // the character's place in otherPairs
        };
        QHash<char16_t, Glyph> glyphs;
        QVector<bool> otherPairs; // by first character's slot * count + second's
        bool checked = false;
        bool usable = false;
    };
    const NumberGlyphs &numberGlyphsFor(const QFont &font) const;
    // false when a character has no looked-up glyph or the text does not fit on one line
    static bool drawFromGlyphs(QPainter *painter, const QStyleOptionViewItem &option, const NumberGlyphs &glyphs);
    mutable NumberGlyphs m_numberGlyphs;
    mutable int m_cellsFromGlyphs = 0;

    // The style and font the sample cell was last compared with, and whether it matched.
    mutable QPointer<const QStyle> m_checkedStyle;
    mutable QFont m_checkedFont;
    mutable bool m_checked = false;
    mutable bool m_matched = false;
};
