#include "link/lastfolder.h"

#include "link/usersettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace uwb {
namespace {

const QString kAnyKind = QStringLiteral("any");

QString folderKey(const QString &kind)
{
    return QStringLiteral("folders/") + kind;
}

bool usableFolder(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace

QString dialogStartPath(const QString &kind, const QString &suggested)
{
    if (!suggested.isEmpty() && QFileInfo(suggested).isAbsolute())
        return suggested;
    const auto settings = userSettings();
    QString folder = settings->value(folderKey(kind)).toString();
    if (!usableFolder(folder))
        folder = settings->value(folderKey(kAnyKind)).toString();
    if (!usableFolder(folder))
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!usableFolder(folder))
        folder = QDir::homePath();
    return suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
}

void rememberDialogChoice(const QString &kind, const QString &chosen, bool chosenIsFolder)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString folder = chosenIsFolder ? info.absoluteFilePath() : info.absolutePath();
    auto settings = userSettings();
    settings->setValue(folderKey(kind), folder);
    settings->setValue(folderKey(kAnyKind), folder);
}

} // namespace uwb
