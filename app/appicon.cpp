#include "app/appicon.h"

QIcon kavreloIcon()
{
    // Scalable, so the task bar, the window switcher and the title bar each draw it at their size.
    return QIcon(QStringLiteral(":/icons/kavrelo.svg"));
}
