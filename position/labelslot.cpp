#include "position/labelslot.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>

LabelSlot::LabelSlot(QLabel *label)
    : QWidget(label->parentWidget())
    , m_label(label)
{
    setSizePolicy(label->sizePolicy());
    setMinimumSize(label->minimumSize());
    setMaximumSize(label->maximumSize());
}

LabelSlot *LabelSlot::wrap(QLabel *label)
{
    if (!label || !label->parentWidget() || !label->parentWidget()->layout())
        return nullptr;
    auto *slot = new LabelSlot(label);
    // Looks through the parent's nested layouts too.
    QLayoutItem *old = label->parentWidget()->layout()->replaceWidget(label, slot);
    if (!old) {
        delete slot;
        return nullptr;
    }
    delete old;
    const bool hidden = label->isHidden();
    label->setParent(slot);
    label->move(0, 0);
    label->setVisible(!hidden);
    slot->setVisible(!hidden);
    slot->updateGeometry();
    return slot;
}

QSize LabelSlot::sizeHint() const
{
    m_givenHint = m_label ? m_label->sizeHint() : QSize();
    return m_givenHint;
}

QSize LabelSlot::minimumSizeHint() const
{
    m_givenMinimum = m_label ? m_label->minimumSizeHint() : QSize();
    return m_givenMinimum;
}

void LabelSlot::checkHints()
{
    if (!m_label)
        return;
    // The label's own policy and bounds are the slot's, as the layout would have read them.
    if (sizePolicy() != m_label->sizePolicy())
        setSizePolicy(m_label->sizePolicy());
    if (minimumSize() != m_label->minimumSize())
        setMinimumSize(m_label->minimumSize());
    if (maximumSize() != m_label->maximumSize())
        setMaximumSize(m_label->maximumSize());
    if (m_label->geometry() != rect())
        m_label->setGeometry(rect());
    if (m_label->sizeHint() != m_givenHint || m_label->minimumSizeHint() != m_givenMinimum)
        updateGeometry();
}

bool LabelSlot::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: // the label's new text, font or style
    case QEvent::Show:
        checkHints();
        break;
    case QEvent::Resize:
        if (m_label)
            m_label->setGeometry(rect());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
