#include "serial/receivescrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

ReceiveScrollBar::ReceiveScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

ReceiveScrollBar::Look ReceiveScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.atMinimum = value() == minimum();
    l.atMaximum = value() == maximum();
    l.empty = minimum() == maximum();
    return l;
}

void ReceiveScrollBar::sliderChange(SliderChange change)
{
    // A style whose bars fade in on a change keeps its own behaviour.
    if (change == SliderOrientationChange || !m_paintedOnce
        || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range and then a new value pass through a state that is never painted (the value
    // short of a grown maximum); what counts is where they end, looked at once they are set.
    if (m_checkPending)
        return;
    m_checkPending = true;
    QMetaObject::invokeMethod(this, &ReceiveScrollBar::updateIfChanged, Qt::QueuedConnection);
}

void ReceiveScrollBar::updateIfChanged()
{
    m_checkPending = false;
    if (!(look() == m_painted))
        update();
}

void ReceiveScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
    m_paintedOnce = true;
}
