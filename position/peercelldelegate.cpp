/*
 * Draws simple table cells by one of two routes and hands the rest to the base delegate. A cell
 * must pass a check of its features and state, then a check that a sample drawn here equals the
 * style's drawing pixel for pixel. Its text is drawn from stored glyphs if alignment and
 * characters allow, otherwise from a fresh text layout. Both routes decide whether the text fits
 * before they touch the painter, so a refusal leaves the cell untouched for the next one. The
 * outcomes are kept for the last style and font, in mutable members because painting is const.
 */
#include "position/peercelldelegate.h"

#include <QApplication>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {
const QStyle *styleOf(const QStyleOptionViewItem &opt)
{
    return opt.widget ? opt.widget->style() : QApplication::style();
}

// Every character the table's numbers, addresses and units are written with.
const char16_t kNumberCharacters[] = u"0123456789abcdefx.-+ mHz\u00b0";
// Texts drawn both ways before a font's glyphs are trusted: every character, in the pairs the
// table's texts put them in.
const char16_t *const kCheckTexts[] = {u"-179.99\u00b0", u"9999.99 m", u"0x0b1f", u"0xace9", u"-327.68",
                                       u"9999.9 Hz", u"+0.00\u00b0", u"--", u"45.67 m", u"8.0 Hz",
                                       u"0123456789", u"x.-+ mHz\u00b0abcdef", u"0xffff"};

// Saves the painter and sets it up for a cell's text as the style draws it.
void beginText(QPainter *painter, const QStyleOptionViewItem &opt)
{
    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
}
} // namespace

void PeerCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The checks run from cheap to costly, and drawPlainText draws nothing when it returns false.
    // The base class gets the original option because it fills in its own copy.
    if (!isPlain(opt) || !matchesStyle(opt) || !drawPlainText(painter, opt))
        QStyledItemDelegate::paint(painter, option, index);
}

bool PeerCellDelegate::matchesStyle(const QStyleOptionViewItem &opt) const
{
    const QStyle *style = styleOf(opt);
    // Only the last pair of style and font is remembered, so cells that alternate between two
    // fonts draw the samples again at each change.
    if (m_checked && m_checkedStyle == style && m_checkedFont == opt.font)
        return m_matched;
    m_checked = true;
    m_checkedStyle = style;
    m_checkedFont = opt.font;
    // Stored before the sample is drawn, so the early return below leaves a remembered refusal
    // rather than a new attempt for each cell.
    m_matched = false;
    // A sample cell with a typical text, drawn by the style and by drawPlainText.
    QStyleOptionViewItem sample = opt;
    sample.text = QStringLiteral("-179.99° 0x0b");
    sample.rect = QRect(0, 0, qMax(sample.rect.width(), 140), qMax(sample.rect.height(), 20));
    QImage byStyle(sample.rect.size(), QImage::Format_ARGB32_Premultiplied);
    byStyle.fill(Qt::white);
    QImage byDelegate = byStyle;
    {
        // The inner blocks end each painter before the images are compared.
        QPainter painter(&byStyle);
        style->drawControl(QStyle::CE_ItemViewItem, &sample, &painter, sample.widget);
    }
    {
        QPainter painter(&byDelegate);
        if (!drawPlainText(&painter, sample))
            return false;
    }
    m_matched = byStyle == byDelegate;
    return m_matched;
}

bool PeerCellDelegate::isPlain(const QStyleOptionViewItem &opt)
{
    // WrapText is allowed because a text that would really wrap is refused later by the layout; an
    // icon or check box sets a further feature bit and fails here.
    const QStyleOptionViewItem::ViewItemFeatures plainFeatures =
        QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
    if ((opt.features & ~plainFeatures) || !(opt.features & QStyleOptionViewItem::HasDisplay))
        return false;
    if (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing))
        return false;
    if (opt.backgroundBrush.style() != Qt::NoBrush || opt.text.isEmpty())
        return false;
    for (const QChar c : opt.text) {
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

bool PeerCellDelegate::drawPlainText(QPainter *painter, const QStyleOptionViewItem &opt) const
{
    // visualAlignment turns left into right for right-to-left cells and adds AlignAbsolute, which
    // is masked out so that the comparison with AlignLeft can hold.
    const Qt::Alignment horizontal = QStyle::visualAlignment(opt.direction, opt.displayAlignment)
                                     & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    if (opt.direction == Qt::LeftToRight && horizontal == Qt::AlignLeft) {
        const NumberGlyphs &glyphs = numberGlyphsFor(opt.font);
        if (glyphs.usable && drawFromGlyphs(painter, opt, glyphs)) {
            ++m_cellsFromGlyphs;
            return true;
        }
    }
    return drawLaidOutText(painter, opt);
}

// The returned reference points at the one member record, so a call with another font overwrites
// what an earlier caller holds.
const PeerCellDelegate::NumberGlyphs &PeerCellDelegate::numberGlyphsFor(const QFont &font) const
{
    if (m_numberGlyphs.checked && m_numberGlyphs.font == font)
        return m_numberGlyphs;
    NumberGlyphs found;
    found.font = font;
    found.checked = true;
    m_numberGlyphs = found; // unusable until checked
    // All the characters laid out in one line (and a last one to end the last advance): each
    // one's glyph and advance as the layout sets them.
    const QString characters = QString::fromUtf16(kNumberCharacters);
    const QString all = characters + QLatin1Char('0');
    QTextLayout layout(all, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Returning here leaves the unusable record in place, so this font is not tried again while it
    // stays the current one.
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != all.size())
        return m_numberGlyphs; // a character from another font, or several to a glyph
    const QGlyphRun &run = runs.first();
    found.raw = run.rawFont();
    found.ascent = line.ascent();
    found.lineHeight = qRound(line.height());
    const QVector<quint32> indexes = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    // An advance is the distance to the next glyph: positions 7.0 and 14.5 give 7.5. The slot i is
    // the same index as in otherPairs.
    for (int i = 0; i < characters.size(); ++i)
        found.glyphs.insert(characters.at(i).unicode(),
                            {indexes.at(i), positions.at(i + 1).x() - positions.at(i).x(), i});
    // Pairs the layout sets otherwise (kerned, or one glyph for both): texts with them are laid out.
    const int n = int(characters.size());
    // A table of 25 × 25 characters: for "0x" the slots are 0 and 16, so its entry is 0 * 25 + 16
    // = 16.
    found.otherPairs.fill(false, n * n);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            QTextLayout pair(QString(characters.at(a)) + characters.at(b), font);
            pair.beginLayout();
            pair.createLine();
            pair.endLayout();
            const QList<QGlyphRun> pairRuns = pair.glyphRuns();
            const bool same = pairRuns.size() == 1 && pairRuns.first().glyphIndexes().size() == 2
                              && pairRuns.first().glyphIndexes().at(0) == indexes.at(a)
                              && pairRuns.first().glyphIndexes().at(1) == indexes.at(b)
                              && std::abs(pairRuns.first().positions().at(1).x() - pairRuns.first().positions().at(0).x()
                                          - (positions.at(a + 1).x() - positions.at(a).x()))
                                     < 1e-3;
            found.otherPairs[a * n + b] = !same;
        }
    }
    // And texts drawn from them must come out as their laid-out drawing does.
    bool same = true;
    for (const char16_t *text : kCheckTexts) {
        QStyleOptionViewItem sample;
        sample.text = QString::fromUtf16(text);
        sample.font = font;
        sample.fontMetrics = QFontMetrics(font);
        sample.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        sample.direction = Qt::LeftToRight;
        sample.state = QStyle::State_Enabled | QStyle::State_Active;
        sample.rect = QRect(0, 0, QFontMetrics(font).horizontalAdvance(sample.text) + 12,
                            QFontMetrics(font).height() + 6);
        QImage laidOut(sample.rect.size(), QImage::Format_ARGB32_Premultiplied);
        laidOut.fill(Qt::white);
        QImage fromGlyphs = laidOut;
        QPainter a(&laidOut);
        QPainter b(&fromGlyphs);
        // A text with a pair the glyphs leave to the layout is not drawn from them at all.
        const bool fromBoth = drawLaidOutText(&a, sample) && drawFromGlyphs(&b, sample, found);
        a.end();
        b.end();
        // A text that one of the two routes refused says nothing about the glyphs, so it is passed
        // over.
        if (fromBoth && laidOut != fromGlyphs) {
            same = false;
            break;
        }
    }
    found.usable = same;
    m_numberGlyphs = found;
    return m_numberGlyphs;
}

bool PeerCellDelegate::drawFromGlyphs(QPainter *painter, const QStyleOptionViewItem &opt, const NumberGlyphs &glyphs)
{
    // The style's text margin, taken off on both sides: with a metric of 2, a cell 80 wide leaves
    // 74 for the text.
    const int margin = styleOf(opt)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const int count = int(opt.text.size());
    QVector<quint32> indexes(count);
    QVector<QPointF> positions(count);
    // The row length of otherPairs. It equals the count used to fill the table only while
    // kNumberCharacters has no character twice, since the hash keeps one entry for each.
    const int n = int(glyphs.glyphs.size());
    qreal x = 0;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        const auto found = glyphs.glyphs.constFind(opt.text.at(i).unicode());
        if (found == glyphs.glyphs.constEnd() || (previous >= 0 && glyphs.otherPairs.at(previous * n + found->slot)))
            return false;
        previous = found->slot;
        indexes[i] = found->glyph;
        positions[i] = QPointF(x, 0);
        x += found->advance;
    }
    if (x > textRect.width())
        return false;
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment,
                                             QSize(textRect.width(), glyphs.lineHeight), textRect);
    QGlyphRun run;
    run.setRawFont(glyphs.raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);

    beginText(painter, opt);
    painter->drawGlyphRun(QPointF(textRect.x(), placed.top() + glyphs.ascent), run);
    painter->restore();
    return true;
}

bool PeerCellDelegate::drawLaidOutText(QPainter *painter, const QStyleOptionViewItem &opt)
{
    const int margin = styleOf(opt)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);

    QTextOption textOption;
    textOption.setWrapMode((opt.features & QStyleOptionViewItem::WrapText) ? QTextOption::WordWrap
                                                                            : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    // Both tests are needed: word wrap leaves characters for a second line, while manual wrap
    // keeps them all on a line that may be too wide.
    const bool oneLine = line.textLength() == opt.text.size() && line.naturalTextWidth() <= textRect.width();
    layout.endLayout();
    if (!oneLine)
        return false;

    // The line width is the full text width, so the horizontal alignment comes from the text
    // option and alignedRect settles only the height.
    const QSize size = QSizeF(qMax<qreal>(line.width(), line.naturalTextWidth()), line.height()).toSize();
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment, size, textRect);

    beginText(painter, opt);
    // Unlike drawGlyphRun, draw() takes the top of the layout and not the baseline.
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
    painter->restore();
    return true;
}
