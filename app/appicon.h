#pragma once

#include <QIcon>

// The program's icon, the same drawing the desktop entry installs into the icon theme.
QIcon kavreloIcon();
