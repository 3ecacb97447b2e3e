/*
 * Waits, as an event filter on the splitter, for a resize that leaves width to share between two
 * panes, sets both widths once, then detaches and deletes itself.
 */
#include "app/initialsplit.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitter>

InitialSplit::InitialSplit(QSplitter *splitter, int preferredSide)
    : QObject(splitter)
    , m_splitter(splitter)
    , m_side(preferredSide)
{
    splitter->installEventFilter(this);
}

bool InitialSplit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_splitter || event->type() != QEvent::Resize || m_splitter->count() != 2)
        return false;
    const int total = static_cast<QResizeEvent *>(event)->size().width() - m_splitter->handleWidth();
    if (total <= 0)
        return false;
    QWidget *side = m_splitter->widget(m_side);
    QWidget *other = m_splitter->widget(1 - m_side);
    const int otherMinimum = qMax(other->minimumWidth(), other->minimumSizeHint().width());
    const int sideMinimum = qMax(side->minimumWidth(), side->minimumSizeHint().width());
    // With 1000 to share, a hint of 400 and 700 needed opposite, the side gets 300; a minimum of
    // 350 on this side would win over that.
    const int width = qMax(sideMinimum, qMin(side->sizeHint().width(), total - otherMinimum));
    QList<int> sizes{total - width, width};
    if (m_side == 0)
        std::swap(sizes[0], sizes[1]);
    m_splitter->setSizes(sizes);
    // Detached at once because deletion waits for the event loop, and a resize before then would
    // set the widths again.
    m_splitter->removeEventFilter(this);
    deleteLater();
    return false;
}
