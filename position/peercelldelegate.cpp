#include "position/peercelldelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {
const QStyle *styleOf(const QStyleOptionViewItem &opt)
{
    return opt.widget ? opt.widget->style() : QApplication::style();
}
} // namespace

void PeerCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!isPlain(opt) || !matchesStyle(opt) || !drawPlainText(painter, opt))
        QStyledItemDelegate::paint(painter, option, index);
}

bool PeerCellDelegate::matchesStyle(const QStyleOptionViewItem &opt) const
{
    const QStyle *style = styleOf(opt);
    if (m_checked && m_checkedStyle == style && m_checkedFont == opt.font)
        return m_matched;
    m_checked = true;
    m_checkedStyle = style;
    m_checkedFont = opt.font;
    m_matched = false;
    // A sample cell with a typical text, drawn by the style and by drawPlainText.
    QStyleOptionViewItem sample = opt;
    sample.text = QStringLiteral("-179.99° 0x0b");
    sample.rect = QRect(0, 0, qMax(sample.rect.width(), 140), qMax(sample.rect.height(), 20));
    QImage byStyle(sample.rect.size(), QImage::Format_ARGB32_Premultiplied);
    byStyle.fill(Qt::white);
    QImage byDelegate = byStyle;
    {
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

bool PeerCellDelegate::drawPlainText(QPainter *painter, const QStyleOptionViewItem &opt)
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
    const bool oneLine = line.textLength() == opt.text.size() && line.naturalTextWidth() <= textRect.width();
    layout.endLayout();
    if (!oneLine)
        return false;

    const QSize size = QSizeF(qMax<qreal>(line.width(), line.naturalTextWidth()), line.height()).toSize();
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment, size, textRect);

    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
    painter->restore();
    return true;
}
