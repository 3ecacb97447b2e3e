#pragma once

// The user's settings of the window (port, baud, folders), in one file of the user's
// configuration folder ($XDG_CONFIG_HOME/kavrelo/kavrelo.ini). Tests point XDG_CONFIG_HOME
// at a folder of their own.

#include <QSettings>

#include <memory>

namespace uwb {

std::unique_ptr<QSettings> userSettings();

} // namespace uwb
