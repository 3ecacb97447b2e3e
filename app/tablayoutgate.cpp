/*
 * Remembers the sizes and hints the tab widget was last laid out with and swallows a LayoutRequest
 * that would repeat that layout. Events that change the layout by other means clear the memory, so
 * the next request passes and is recorded afresh.
 */
#include "app/tablayoutgate.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

TabLayoutGate::TabLayoutGate(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
    tabs->installEventFilter(this);
}

TabLayoutGate::Layout TabLayoutGate::current() const
{
    // Visibility is taken relative to the tab widget, so hiding the whole window does not count as
    // a change. A missing corner widget gives default hints.
    const auto hintsOf = [this](const QWidget *widget) {
        return widget ? Hints{widget->sizeHint(), widget->minimumSizeHint(), widget->isVisibleTo(m_tabs)} : Hints{};
    };
    Layout layout;
    layout.size = m_tabs->size();
    layout.tabs = Hints{m_tabs->sizeHint(), m_tabs->minimumSizeHint(), true};
    layout.tabBar = hintsOf(m_tabs->tabBar());
    const Qt::Corner corners[4] = {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomLeftCorner, Qt::BottomRightCorner};
    for (int i = 0; i < 4; ++i)
        layout.corners[std::size_t(i)] = hintsOf(m_tabs->cornerWidget(corners[i]));
    return layout;
}

bool TabLayoutGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != static_cast<QObject *>(m_tabs))
        return false;
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        Layout now = current();
        if (m_laidOut && *m_laidOut == now)
            return true; // nothing it places has changed: the same layout, the same picture
        // Recorded before the tab widget handles the request, which false lets through.
        m_laidOut = std::move(now);
        return false;
    }
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        // The tab widget lays itself out for these on its own; compare with what follows them.
        m_laidOut.reset();
        return false;
    default:
        return false;
    }
}
