#pragma once

// Log files that fall back to the shared temporary directory must not be readable by other
// users nor be redirected through a link planted there. These helpers create such a
// directory and file with owner-only permissions and refuse any entry that is a symbolic
// link, is not of the expected kind or belongs to another user.

#include <QString>

class QFile;

namespace uwb {

// Creates `dirPath` (mode 0700) when missing; an existing entry must be a real directory
// owned by this user (its group/other permissions are then removed). False when refused;
// `reason` then names what stands at the name when it is no directory ("not a folder: FIFO").
bool ensurePrivateDirectory(const QString &dirPath, QString *reason = nullptr);

// Opens `filePath` for appending (write-only, unbuffered) without following a symbolic
// link, creating it with mode 0600. False, with `file` left closed, when the entry is not
// a regular file owned by this user or cannot be opened.
bool openPrivateFileForAppend(QFile &file, const QString &filePath, QString *reason = nullptr);

// Opens `filePath` for appending (write-only, unbuffered) without following a symbolic link at
// the file's own name (its folder may be one), creating it with the usual permissions. False,
// with `file` left closed and `reason` saying why, when the entry is a link, not a regular file,
// belongs to another user or cannot be opened.
bool openOwnFileForAppend(QFile &file, const QString &filePath, QString *reason = nullptr);

// Identity of a file system entry, to notice that an open log file was removed or
// renamed (the entry at its path is then missing or another file).
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity &o) const { return valid && o.valid && device == o.device && inode == o.inode; }
    bool operator!=(const FileIdentity &o) const { return !(*this == o); }
};
FileIdentity identityOfOpenFile(const QFile &file);
// `followLinks` false: the entry itself (a link in place of the file never matches it).
FileIdentity identityOfPath(const QString &path, bool followLinks);

} // namespace uwb
