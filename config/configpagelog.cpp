#include "config/configpagelog.h"

#include "link/checkedwrite.h"
#include "link/privatelogpath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace uwb::config {

QString ConfigPageLog::defaultPath()
{
    return QDir::tempPath() + QStringLiteral("/NAVRIX_uwb_config.log");
}

ConfigPageLog::ConfigPageLog()
    : m_path(defaultPath())
{
}

bool ConfigPageLog::append(const QString &line, QString *reason) const
{
    QFile file;
    if (!uwb::openPrivateFileForAppend(file, m_path, reason))
        return false;
    const QString text = QStringLiteral("[%1] %2\r\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), line);
    const QByteArray bytes = text.toUtf8();
    return uwb::appendWholeLines(int(file.handle()), bytes, reason);
}

} // namespace uwb::config
