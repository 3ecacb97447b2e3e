#pragma once

// The user's settings of the window (port, baud, folders): the program's one settings file in
// the user's configuration folder, as QSettings() opens it. Tests keep theirs in a folder of
// their own (XDG_CONFIG_HOME, set by ctest) or point QSettings at a temporary one.

#include <QSettings>

#include <memory>

namespace uwb {

std::unique_ptr<QSettings> userSettings();

} // namespace uwb
