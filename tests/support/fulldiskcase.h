#pragma once

// One full-disk case of a data table: "tmpfs" (a 2 MiB tmpfs filled to `room` free bytes, as
// root only) or "fsize" (files limited to `room` bytes in a forked child). The work runs where
// the disk is full and hands back a text for the test to compare.

#include "fulldisk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace testsupport {

class FullDiskCase
{
public:
    static constexpr qint64 kTmpfsBytes = 2 * 1024 * 1024;

    FullDiskCase(const QString &kind, qint64 room)
        : m_kind(kind)
        , m_room(room)
    {
        if (m_kind == QLatin1String("tmpfs")) {
            m_fs = std::make_unique<SmallTmpfs>(kTmpfsBytes);
            if (!m_fs->mounted())
                m_skip = m_fs->skipReason();
        } else if (!m_dir.isValid()) {
            m_skip = QStringLiteral("no temporary folder");
        }
    }

    // Why the case cannot run here; empty when it can.
    QString skipReason() const { return m_skip; }
    QString filePath(const QString &name) const { return m_fs ? m_fs->filePath(name) : m_dir.filePath(name); }
    // The system's words for the failure this case causes.
    QString expectedReason() const
    {
        return m_fs ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    }

    // Fills the disk (tmpfs) and runs `work` in place, or runs it in a child whose files cannot
    // grow past the room.
    QByteArray run(const std::function<QByteArray()> &work)
    {
        if (m_fs)
            return m_fs->fillLeaving(m_room) ? work() : QByteArrayLiteral("cannot fill the tmpfs");
        return runWithFileSizeLimit(m_room, work);
    }

    // For a program started as a child: its file size limit (the tmpfs is filled here instead).
    bool prepareProcess(QProcess &process)
    {
        if (m_fs)
            return m_fs->fillLeaving(m_room);
        limitFileSizeInChild(process, m_room);
        return true;
    }

private:
    QString m_kind;
    qint64 m_room;
    std::unique_ptr<SmallTmpfs> m_fs;
    QTemporaryDir m_dir;
    QString m_skip;
};

// The cases every full-disk table is made of: each kind with a little room and with (next to)
// none. The file size limit keeps 200 bytes, so that a serial port's lock file still fits.
struct FullDiskRow
{
    const char *name;
    const char *kind;
    qint64 room;
};

// Not even a header line fits.
inline bool nothingFits(qint64 room)
{
    return room < 300;
}

inline QList<FullDiskRow> fullDiskRows()
{
    return {{"tmpfs, 4 KiB free", "tmpfs", 4096},
            {"tmpfs, nothing free", "tmpfs", 0},
            {"file size limit 4 KiB", "fsize", 4096},
            {"file size limit 200 bytes", "fsize", 200}};
}

// The first two columns of a full-disk table, "kind" and "room".
inline void addFullDiskColumns()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("room");
}

// A row of the case `row`, named `name`; the table's other values follow with <<.
inline QTestData &addFullDiskRow(const FullDiskRow &row, const QByteArray &name)
{
    return QTest::newRow(name.constData()) << QString::fromLatin1(row.kind) << row.room;
}

// Bytes of a file, "<missing>" when it cannot be read; and a file written with `bytes`.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace testsupport

// In a test function of such a table: `disk`, the case of the current row (with `kind` and
// `room`), or a skip where it cannot run.
#define FULL_DISK_CASE(disk)                                                                                   \
    QFETCH(QString, kind);                                                                                     \
    QFETCH(qint64, room);                                                                                      \
    testsupport::FullDiskCase disk(kind, room);                                                                \
    if (!disk.skipReason().isEmpty())                                                                          \
        QSKIP(qPrintable(disk.skipReason()))
