#include "link/usersettings.h"

namespace uwb {

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kavrelo"),
                                       QStringLiteral("kavrelo"));
}

} // namespace uwb
