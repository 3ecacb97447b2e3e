#pragma once

// A window built by a test keeps its serial log out of the build tree: one folder per test
// process, removed when the process ends.

#include <QString>
#include <QTemporaryDir>

namespace testlogs {

inline QString directory()
{
    static QTemporaryDir dir;
    return dir.path();
}

} // namespace testlogs
