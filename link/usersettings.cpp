#include "link/usersettings.h"

namespace uwb {

std::unique_ptr<QSettings> userSettings()
{
    // The program's own settings file, the one QSettings() opens everywhere in the window.
    return std::make_unique<QSettings>();
}

} // namespace uwb
