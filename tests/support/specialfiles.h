#pragma once

// Entries that are no regular file, and big generated files, for the tests of what the program
// refuses to open.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace testsupport {

// Makes the entry `kind` names at `path` and returns the path to choose: "fifo" (mkfifo),
// "directory", "zero" (the system's /dev/zero, nothing made). Empty when it cannot be made.
inline QString makeSpecialEntry(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    if (kind == QLatin1String("directory"))
        return QDir().mkdir(path) ? path : QString();
    if (kind == QLatin1String("zero"))
        return QFile::exists(QStringLiteral("/dev/zero")) ? QStringLiteral("/dev/zero") : QString();
    return QString();
}

// `bytes`, then `fill` bytes of `filler` without a line end, written in 1 MiB blocks.
inline bool writeFilledFile(const QString &path, const QByteArray &bytes, qint64 fill = 0, char filler = 'x')
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    const QByteArray block(1024 * 1024, filler);
    for (qint64 left = fill; left > 0; left -= block.size()) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

} // namespace testsupport
