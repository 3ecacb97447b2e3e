#pragma once

// Where a file dialog starts: the folder last chosen in a dialog of that kind, else the folder
// of any dialog last used, else the user's documents folder; never the working folder (often
// the source tree). Kept in the user's settings between runs.

#include <QString>

namespace uwb {

// "config", "recording", ...: dialogs of one kind share their folder.
// `suggested`: a file name to offer (joined to the folder) or empty for the folder alone; an
// absolute path is taken as it is.
QString dialogStartPath(const QString &kind, const QString &suggested = {});
// Notes the folder of what the user chose (a file or a folder); an empty choice (cancelled)
// changes nothing.
void rememberDialogChoice(const QString &kind, const QString &chosen, bool chosenIsFolder = false);

} // namespace uwb
