#include "serial/receivescrollbar.h"

#include <QEvent>
#include <QImage>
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

bool ReceiveScrollBar::event(QEvent *event)
{
    const bool result = QScrollBar::event(event);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
        // Until the new picture is checked, what lies behind the bar is painted first.
        m_coverageStale = true;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        break;
    default:
        break;
    }
    return result;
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
    if (m_checkingCoverage)
        return; // a picture for the check, not the screen's
    m_painted = look();
    m_paintedOnce = true;
    if (m_coverageStale) {
        m_coverageStale = false;
        QMetaObject::invokeMethod(this, &ReceiveScrollBar::checkCoverage, Qt::QueuedConnection);
    }
}

void ReceiveScrollBar::checkCoverage()
{
    if (m_coverageStale || size().isEmpty())
        return; // changed again since: checked after its next paint
    const qreal ratio = devicePixelRatioF();
    m_checkingCoverage = true;
    const auto pictureOver = [this, ratio](Qt::GlobalColor background) {
        QImage picture(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(background);
        render(&picture, QPoint(), QRegion(), RenderFlags());
        return picture;
    };
    const bool covers = pictureOver(Qt::black) == pictureOver(Qt::white);
    m_checkingCoverage = false;
    setAttribute(Qt::WA_OpaquePaintEvent, covers);
}
