// Checked writes on real full disks: a whole-file save leaves the old file exactly as it was and
// names the system's reason; appended lines are cut back to the last whole line; standard
// output on /dev/full or a closed pipe reports the failure once.

#include "link/checkedwrite.h"
#include "../support/fulldiskcase.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::FullDiskCase;

namespace {

using testsupport::fileBytes;
using testsupport::writeFileBytes;

// Numbered lines of 40 bytes, `count` of them.
QByteArray numberedLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += QByteArray::number(i).rightJustified(8, '0') + ',' + QByteArray(30, 'v') + '\n';
    return lines;
}

} // namespace

class TestCheckedWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        uwb::ignoreBrokenPipeSignal();
    }

    void saveKeepsTheOldFileWhenTheDiskIsFull_data()
    {
        testsupport::addFullDiskColumns();
        QTest::addColumn<int>("size");
        // Below and above the 16 KiB Qt buffers: a small file is the one whose failure went unseen.
        for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows()) {
            for (const int size : {4097, 100 * 1024})
                testsupport::addFullDiskRow(row, QByteArray(row.name) + ", " + QByteArray::number(size) + " bytes")
                    << size;
        }
    }

    void saveKeepsTheOldFileWhenTheDiskIsFull()
    {
        FULL_DISK_CASE(disk);
        QFETCH(int, size);
        const QString path = disk.filePath(QStringLiteral("config.json"));
        const QByteArray old = "{\"schema\": \"old and valid\"}\n";
        QVERIFY(writeFileBytes(path, old));
        const QByteArray result = disk.run([&] {
            QString reason;
            return uwb::saveWholeFile(path, QByteArray(size, 'n'), &reason) ? QByteArray("saved")
                                                                            : reason.toUtf8();
        });
        QCOMPARE(QString::fromUtf8(result), disk.expectedReason());
        QCOMPARE(fileBytes(path), old);
        // Nothing is left beside it either.
        QDir dir = QFileInfo(path).dir();
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("config")),
                 QStringList{QStringLiteral("config.json")});
    }

    // A folder the user may not write to: refused with the system's words, the old file kept.
    // As root the save runs in a child that has become user nobody.
    void saveNamesAPermissionRefusal()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/config.json");
        QVERIFY(writeFileBytes(path, "old\n"));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
        const auto reopen = qScopeGuard([&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const auto save = [&] {
            QString reason;
            return uwb::saveWholeFile(path, "new\n", &reason) ? QByteArray("saved") : reason.toUtf8();
        };
        QByteArray result;
        if (::geteuid() == 0) {
            result = testsupport::runInChild([&] {
                return ::setgid(65534) == 0 && ::setuid(65534) == 0 ? save() : QByteArray("no user nobody");
            });
        } else {
            result = save();
        }
        QCOMPARE(QString::fromUtf8(result), QStringLiteral("Permission denied"));
        QCOMPARE(fileBytes(path), QByteArray("old\n"));
    }

    void saveReplacesTheFileWhenThereIsRoom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(writeFileBytes(path, "old"));
        QString reason;
        QVERIFY2(uwb::saveWholeFile(path, "new,file\n", &reason), qPrintable(reason));
        QCOMPARE(fileBytes(path), QByteArray("new,file\n"));
    }

    void appendedLinesStayWhole_data()
    {
        testsupport::addFullDiskColumns();
        for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows())
            testsupport::addFullDiskRow(row, row.name);
    }

    void appendedLinesStayWhole()
    {
        FULL_DISK_CASE(disk);
        const QString path = disk.filePath(QStringLiteral("rows.csv"));
        const QByteArray header = QByteArray(299, 'h') + '\n'; // more than the smallest room
        const QByteArray lines = numberedLines(500); // 20,000 bytes: more than the room
        const QByteArray result = disk.run([&] {
            uwb::AppendFile file;
            uwb::RegularFileOptions options;
            options.create = true;
            options.truncate = true;
            QString reason;
            qint64 kept = -1;
            // The header goes first while there is room (a file size limit counts it too).
            if (!file.open(path, options, &reason) || !file.appendLines(header, &reason))
                return QByteArray("header: ") + reason.toUtf8();
            const bool ok = file.appendLines(lines, &reason, &kept);
            file.close();
            return ok ? QByteArray("written") : reason.toUtf8() + ' ' + QByteArray::number(kept);
        });
        const QList<QByteArray> parts = result.split(' ');
        if (testsupport::nothingFits(room)) {
            QCOMPARE(QString::fromUtf8(result), QStringLiteral("header: ") + disk.expectedReason());
            QCOMPARE(fileBytes(path), QByteArray());
            return;
        }
        QVERIFY2(result.startsWith(disk.expectedReason().toUtf8()), result.constData());
        const qint64 kept = parts.last().toLongLong();
        const QByteArray file = fileBytes(path);
        QCOMPARE(file.size(), header.size() + kept);
        QVERIFY(file.startsWith(header));
        QVERIFY(file.endsWith('\n'));
        // Whole lines, in order, none of them cut.
        const QList<QByteArray> rows = file.mid(header.size()).split('\n');
        for (qsizetype i = 0; i + 1 < rows.size(); ++i)
            QCOMPARE(rows.at(i) + '\n', numberedLines(int(i) + 1).mid(i * 40));
        QVERIFY(kept < lines.size());
    }

    void standardOutputFailuresAreKept_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("readerGone");
        QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << QStringLiteral("No space left on device") << false;
        QTest::newRow("closed pipe") << QStringLiteral("pipe") << QStringLiteral("Broken pipe") << true;
    }

    void standardOutputFailuresAreKept()
    {
        QFETCH(QString, sink);
        QFETCH(QString, reason);
        QFETCH(bool, readerGone);
        int fd = -1;
        if (sink == QLatin1String("pipe")) {
            int fds[2];
            QCOMPARE(::pipe(fds), 0);
            ::close(fds[0]); // the reader went away
            fd = fds[1];
        } else {
            fd = ::open(QFile::encodeName(sink).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                QSKIP("no /dev/full here");
        }
        uwb::CheckedOutputDevice out(fd);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write("first\n"), qint64(-1));
        QVERIFY(out.failed());
        QCOMPARE(out.failure(), reason);
        QCOMPARE(out.readerGone(), readerGone);
        // Later writes are refused without trying again; the first reason stays.
        QCOMPARE(out.write("second\n"), qint64(-1));
        QCOMPARE(out.failure(), reason);
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestCheckedWrite)
#include "tst_checkedwrite.moc"
