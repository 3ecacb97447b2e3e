/*
 * Labels that avoid measuring their text again on each change. HeaderLabel keeps its first size
 * hints for plain one-line texts until changeEvent drops them, and allows mouse selection only
 * around the time the mouse is over it. FixedSizeLabel answers with its fixed size when it has
 * one.
 */
#include "inspect/headerlabel.h"

#include <QEvent>

namespace uwb::inspect {

HeaderLabel::HeaderLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

bool HeaderLabel::reusesHints() const
{
    // Other scripts may come from a fallback font of another height; rich text and breaks
    // change the lines. Those are measured each time, as a plain label does.
    if (textFormat() == Qt::RichText || wordWrap())
        return false;
    const QString shown = text();
    for (const QChar c : shown) {
        // A '<' may make an auto-format label treat the text as rich, so it is measured each time.
        if (c.unicode() > 0xFF || c == QLatin1Char('\n') || c == QLatin1Char('<'))
            return false;
    }
    // An empty text must not be the one measured, as its hint would then serve the texts that
    // follow.
    return !shown.isEmpty();
}

QSize HeaderLabel::sizeHint() const
{
    if (!reusesHints())
        return QLabel::sizeHint();
    // A new text does not renew the hint: its width stays that of the text first measured.
    if (!m_sizeHint.isValid())
        m_sizeHint = QLabel::sizeHint();
    return m_sizeHint;
}

QSize HeaderLabel::minimumSizeHint() const
{
    if (!reusesHints())
        return QLabel::minimumSizeHint();
    if (!m_minimumSizeHint.isValid())
        m_minimumSizeHint = QLabel::minimumSizeHint();
    return m_minimumSizeHint;
}

void HeaderLabel::setSelectableByMouse(bool selectable)
{
    m_selectable = selectable;
    // A mouse already over the label sends no new Enter event, so the flag is set at once.
    setTextInteractionFlags(selectable && underMouse() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void HeaderLabel::showText(const QString &text)
{
    // The same text again returns early and leaves a selection alone.
    if (text == this->text())
        return;
    // Ends the selectable state that Leave kept for a selection in the old text.
    if (!underMouse())
        setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

bool HeaderLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (m_selectable)
            setTextInteractionFlags(Qt::TextSelectableByMouse);
        break;
    case QEvent::Leave:
        // A selection stays until the text changes or the mouse comes back and clears it.
        if (!hasSelectedText())
            setTextInteractionFlags(Qt::NoTextInteraction);
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void HeaderLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        // An invalid size makes the next request measure again.
        m_sizeHint = QSize();
        m_minimumSizeHint = QSize();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

QSize FixedSizeLabel::sizeHint() const
{
    // Equal minimum and maximum are what setFixedSize leaves behind; the text then has no say in
    // the size and is not measured.
    return minimumSize() == maximumSize() ? maximumSize() : QLabel::sizeHint();
}

QSize FixedSizeLabel::minimumSizeHint() const
{
    return minimumSize() == maximumSize() ? maximumSize() : QLabel::minimumSizeHint();
}

} // namespace uwb::inspect
