#pragma once

// The configuration page's own log: one line per call, appended to a file in the shared
// temporary directory. The file is opened without following a link and kept owner-only; a
// line that cannot be written is dropped, and the file never ends in part of a line.

#include <QString>

namespace uwb::config {

class ConfigPageLog
{
public:
    // The temporary directory's "NAVRIX_uwb_config.log".
    static QString defaultPath();

    ConfigPageLog();
    void setPath(const QString &path) { m_path = path; }
    const QString &path() const { return m_path; }

    // "[yyyy-MM-dd HH:mm:ss.zzz] line" in UTF-8 with CR LF; false when the line was dropped,
    // with the system's reason in `reason`.
    bool append(const QString &line, QString *reason = nullptr) const;

private:
    QString m_path;
};

} // namespace uwb::config
