/*
 * Swallows wheel events before the watched widget sees them, unless it opts in; other events take
 * the default path.
 */
#include "config/nowheelchangeeventfilter.h"

#include <QEvent>
#include <QVariant>

bool NoWheelChangeEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && !(watched && watched->property("allowWheelInput").toBool())) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
