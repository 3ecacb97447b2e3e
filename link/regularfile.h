#pragma once

// Every file the program reads or writes goes through here. A FIFO, a device, a directory or a
// socket at the chosen name would block open() or read() (a FIFO without a writer, a terminal)
// or never end (/dev/zero), so only regular files are opened: the entry is looked at before it
// is opened, opened without waiting (O_NONBLOCK), checked again on the open descriptor, and only
// then set back to ordinary blocking I/O. Anything else is refused at once with a reason such as
// "not a regular file: FIFO".

#include <QIODevice>
#include <QString>

class QFile;

namespace uwb {

struct RegularFileOptions
{
    bool create = false;        // create a missing file (with `createMode`)
    bool truncate = false;      // empty an existing file
    bool append = false;        // every write goes to the end
    bool noFollow = false;      // a symbolic link at the file's own name is refused
    int createMode = 0666;      // before the umask
};

// "FIFO", "character device", "block device", "directory", "socket", "symbolic link" or
// "special file" for a POSIX st_mode that is not a regular file; empty for a regular one.
QString fileKindName(unsigned mode);

// Why the entry at `path` cannot be taken as a regular file ("not a regular file: FIFO"), or
// empty when it is one or does not exist. Looks at the entry only; opens nothing.
QString nonRegularFileReason(const QString &path, bool followLinks = true);

// Opens `path` into `file` as above. `mode` is ReadOnly or WriteOnly, with Text and Unbuffered
// passed on to the QFile; creation, truncation and appending come from `options`. False, with
// `file` closed and `reason` set, when the entry is not a regular file or cannot be opened.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason,
                     const RegularFileOptions &options = {});

// An open descriptor on a regular file, or -1 with `reason` set. For callers that check more
// (owner, permissions) before handing the descriptor to a QFile.
int openRegularDescriptor(const QString &path, bool write, const RegularFileOptions &options, QString *reason);

} // namespace uwb
