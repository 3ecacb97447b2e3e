#pragma once

// Keeps the mouse wheel from changing spin and combo boxes while the page is scrolled over
// them: the wheel event is refused so it travels on to the scroll area. Widgets whose dynamic
// property allowWheelInput is true keep the wheel.

#include <QObject>

class NoWheelChangeEventFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
