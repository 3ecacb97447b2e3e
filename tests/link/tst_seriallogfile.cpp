#include "link/logtimestamp.h"
#include "link/privatelogpath.h"
#include "link/seriallogfile.h"
#include "../support/fulldiskcase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Interprets the fields in the machine's own time zone, as the stamps do when they format. The
// literal dates and file names expected below therefore hold in whatever zone the tests run.
qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison
// tells a missing file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. A failed call
// gives -1, which no masked mode can equal.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits, leaving a value that compares directly with octal
    // literals such as 0700.
    return static_cast<int>(st.st_mode & 0777);
}
} // namespace

class TestSerialLogFile : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on the edges where cached text goes stale: zero milliseconds, the last
    // millisecond of a day and the first moments of the next.
    void timeStampTexts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::newRow("plain") << localMs(2026, 9, 22, 11, 50, 8, 123);
        QTest::newRow("zero millis") << localMs(2026, 9, 22, 11, 50, 8, 0);
        QTest::newRow("last millisecond of the day") << localMs(2026, 9, 22, 23, 59, 59, 999);
        QTest::newRow("first of the next day") << localMs(2026, 9, 23, 0, 0, 0, 7);
        // One millisecond before the epoch is .999 of the previous second. Splitting a negative
        // count by truncating division would place it in second 0 with a negative remainder.
        QTest::newRow("before the epoch") << qint64(-1);
    }

    void timeStampTexts()
    {
        QFETCH(qint64, ms);
        uwb::LogTimeStamp stamp;
        // Arrive from a neighbouring millisecond of the same second first, so the patched
        // path is exercised, then compare with a full formatting.
        stamp.set(ms + 1);
        // For the two rows ending in .999 the previous call landed in the following second, so
        // this one steps backwards over a second boundary, and for 23:59:59.999 over midnight as
        // well.
        stamp.set(ms);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        QCOMPARE(stamp.dateTimeText(), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QCOMPARE(stamp.timeText(), local.toString(QStringLiteral("HH:mm:ss.zzz")));
        QCOMPARE(stamp.dayTag(), local.toString(QStringLiteral("yyyyMMdd")));
        // The byte form is what can be written without conversion, so it has to stay in step with
        // the string form after each set.
        QCOMPARE(stamp.dateTimeLatin1(), stamp.dateTimeText().toLatin1());
        // Patched again within the second and moved on to the next one.
        stamp.set(ms + 500);
        QCOMPARE(stamp.dateTimeLatin1(), stamp.dateTimeText().toLatin1());
        // A full second after the previous value, so the second changes whatever the row's
        // milliseconds are: 11:50:08.623 becomes 11:50:09.623.
        stamp.set(ms + 1500);
        QCOMPARE(stamp.dateTimeLatin1(), QDateTime::fromMSecsSinceEpoch(ms + 1500)
                                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                             .toLatin1());
    }

    void entryFormatAndPath()
    {
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 11, 50, 8, 123));
        QCOMPARE(log.pathAt(stamp), app.path() + QStringLiteral("/logs/NAVRIX_serial_config_20260922.log"));
        // The text already carries a time of its own. The log keeps it untouched and puts its full
        // date and time in front.
        log.write(stamp, QStringLiteral("[11:50:08.123] [SYS] RX ready"));
        stamp.set(localMs(2026, 9, 22, 11, 50, 8, 124));
        log.write(stamp, QStringLiteral("Grüße"));
        // The two umlaut-range letters become C3 BC and C3 9F. The literal is broken before the
        // final e because a hex escape takes as many hex digits as follow, and \x9F would
        // otherwise swallow it.
        QCOMPARE(readAll(log.pathAt(stamp)),
                 QByteArray("[2026-09-22 11:50:08.123] [11:50:08.123] [SYS] RX ready\r\n"
                            "[2026-09-22 11:50:08.124] Gr\xC3\xBC\xC3\x9F"
                            "e\r\n"));
    }

    void appendsToAnExistingFile()
    {
        QTemporaryDir app;
        QDir().mkpath(app.path() + QStringLiteral("/logs"));
        const QString path = app.path() + QStringLiteral("/logs/NAVRIX_serial_config_20260922.log");
        {
            // The inner scope closes the file, which flushes the old line to disk before the log
            // opens the same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 1, 2, 3, 4));
        log.write(stamp, QStringLiteral("new"));
        QCOMPARE(readAll(path), QByteArray("old\r\n[2026-09-22 01:02:03.004] new\r\n"));
    }

    // Each row lists the paths that count as writable and the base folder expected from them. In
    // the second row the program folder itself is not writable, yet it stays the base because its
    // logs folder is.
    void installedProgramLogsToTheUsersFolder_data()
    {
        QTest::addColumn<QStringList>("writable");
        QTest::addColumn<QString>("base");
        QTest::newRow("program folder writable") << QStringList{QStringLiteral("/opt/k")} << QStringLiteral("/opt/k");
        QTest::newRow("only its logs/ writable") << QStringList{QStringLiteral("/opt/k/logs")} << QStringLiteral("/opt/k");
        // With nothing writable the user's folder is returned although the check would reject that
        // too, so its writability is not a condition for choosing it.
        QTest::newRow("system-wide install") << QStringList{} << QStringLiteral("/home/u/.local/share/kavrelo");
    }

    void installedProgramLogsToTheUsersFolder()
    {
        QFETCH(QStringList, writable);
        QFETCH(QString, base);
        // A static local can be read by the lambda without a capture. It outlives the row, so the
        // row's list is assigned on each run.
        static QStringList s_writable;
        s_writable = writable;
        // Matches whole paths: a writable "/opt/k/logs" says nothing about "/opt/k", so the two
        // have to be asked about separately.
        const auto check = [](const QString &path) { return s_writable.contains(path); };
        QCOMPARE(uwb::logBaseDirectory(QStringLiteral("/opt/k"), QStringLiteral("/home/u/.local/share/kavrelo"), check),
                 base);
        // Unknown program folder: the shared temporary fallback still applies.
        QCOMPARE(uwb::logBaseDirectory(QString(), QStringLiteral("/home/u/.local/share/kavrelo"), check), QString());
    }

    void removedOrRenamedFileIsRecreated_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("removed") << false;
        QTest::newRow("renamed") << true;
    }

    // On Unix an open descriptor follows the file and not its name. A log that kept writing
    // through an old one would send "two" into the deleted or renamed file, and the path would
    // stay missing.
    void removedOrRenamedFileIsRecreated()
    {
        QFETCH(bool, rename);
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 1));
        const QString path = log.pathAt(stamp);
        log.write(stamp, QStringLiteral("one"));
        const QString moved = path + QStringLiteral(".old");
        if (rename)
            QVERIFY(QFile::rename(path, moved));
        else
            QVERIFY(QFile::remove(path));
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 2));
        log.write(stamp, QStringLiteral("two"));
        // Holding "two" alone shows that a new file was started; the renamed one must still end
        // after "one".
        QCOMPARE(readAll(path), QByteArray("[2026-09-22 10:00:00.002] two\r\n"));
        if (rename)
            QCOMPARE(readAll(moved), QByteArray("[2026-09-22 10:00:00.001] one\r\n"));
    }

    void removedDirectoryIsRecreated()
    {
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 1));
        log.write(stamp, QStringLiteral("one"));
        QVERIFY(QDir(app.path() + QStringLiteral("/logs")).removeRecursively());
        // The stamp is unchanged, so a day change cannot be what triggers the reopening. The
        // missing folder has to be noticed and created before the file can be.
        log.write(stamp, QStringLiteral("two"));
        QCOMPARE(readAll(log.pathAt(stamp)), QByteArray("[2026-09-22 10:00:00.001] two\r\n"));
    }

    // Two writes one millisecond apart fall on different days. The day tag of the stamp given to
    // write picks the file, not the clock at the time of writing.
    void midnightStartsTheNextDaysFile()
    {
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 23, 59, 59, 999));
        log.write(stamp, QStringLiteral("late"));
        stamp.set(localMs(2026, 9, 23, 0, 0, 0, 0));
        log.write(stamp, QStringLiteral("early"));
        const QString dir = app.path() + QStringLiteral("/logs/");
        QCOMPARE(readAll(dir + QStringLiteral("NAVRIX_serial_config_20260922.log")),
                 QByteArray("[2026-09-22 23:59:59.999] late\r\n"));
        QCOMPARE(readAll(dir + QStringLiteral("NAVRIX_serial_config_20260923.log")),
                 QByteArray("[2026-09-23 00:00:00.000] early\r\n"));
    }

    void batchedEntriesLandInTheirDaysFileInOrder()
    {
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        log.beginBatch();
        stamp.set(localMs(2026, 9, 22, 23, 59, 59, 998));
        log.write(stamp, QStringLiteral("a"));
        log.beginBatch(); // nested: still one batch
        stamp.set(localMs(2026, 9, 22, 23, 59, 59, 999));
        log.write(stamp, QStringLiteral("b"));
        // Closes the inner level alone. Two begins need two ends, so "a" and "b" must still be in
        // memory and the day's file must not exist yet.
        log.endBatch();
        const QString dir = app.path() + QStringLiteral("/logs/");
        QVERIFY(!QFile::exists(dir + QStringLiteral("NAVRIX_serial_config_20260922.log")));
        // The day changes while the batch is open. The pending entries belong to the 22nd, so they
        // have to be written to that file before "c" starts the one for the 23rd.
        stamp.set(localMs(2026, 9, 23, 0, 0, 0, 0));
        log.write(stamp, QStringLiteral("c"));
        log.endBatch();
        QCOMPARE(readAll(dir + QStringLiteral("NAVRIX_serial_config_20260922.log")),
                 QByteArray("[2026-09-22 23:59:59.998] a\r\n[2026-09-22 23:59:59.999] b\r\n"));
        QCOMPARE(readAll(dir + QStringLiteral("NAVRIX_serial_config_20260923.log")),
                 QByteArray("[2026-09-23 00:00:00.000] c\r\n"));

        // A file removed between two batches is recreated by the next one.
        QVERIFY(QFile::remove(dir + QStringLiteral("NAVRIX_serial_config_20260923.log")));
        log.beginBatch();
        log.write(stamp, QStringLiteral("d"));
        log.endBatch();
        QCOMPARE(readAll(dir + QStringLiteral("NAVRIX_serial_config_20260923.log")),
                 QByteArray("[2026-09-23 00:00:00.000] d\r\n"));
    }

    // Entries are encoded into the batch in place: every text must come out as its own UTF-8,
    // batched or not, broken UTF-16 included, and a batch written out leaves nothing behind.
    void entryBytesAreTheTextsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("batched");
        const QString chinese = QString::fromUtf8("[SYS] 串口配置 Grüße");
        // Both surrogate texts are invalid UTF-16. The expected bytes come from toUtf8, so the log
        // must replace a stray half exactly as Qt does, in the middle of a text and at its end.
        QString lone = QStringLiteral("a");
        lone += QChar(0xD800); // a high surrogate without its pair
        lone += QStringLiteral("b");
        QString trailing = QStringLiteral("end");
        trailing += QChar(0xDC00);
        // Runs the six texts through both modes, giving twelve rows.
        for (const bool batched : {false, true}) {
            const char *mode = batched ? "batched" : "single";
            QTest::addRow("ascii %s", mode) << QStringLiteral("[RANGE] TYPE=1 MY=0X2001") << batched;
            QTest::addRow("empty %s", mode) << QString() << batched;
            QTest::addRow("non-latin %s", mode) << chinese << batched;
            QTest::addRow("lone surrogate %s", mode) << lone << batched;
            QTest::addRow("trailing surrogate %s", mode) << trailing << batched;
            // This character takes three bytes in UTF-8, so 5000 UTF-16 units grow to 15000 bytes.
            // Space reserved by the string's length would be too small.
            QTest::addRow("long %s", mode) << QString(5000, QChar(0x4E32)) << batched;
        }
    }

    void entryBytesAreTheTextsUtf8()
    {
        QFETCH(QString, text);
        QFETCH(bool, batched);
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 5));
        QByteArray expected;
        // The second round would expose bytes left over from the first, as they would appear again
        // in the file.
        for (int batch = 0; batch < 2; ++batch) {
            if (batched)
                log.beginBatch();
            log.write(stamp, text);
            // A short entry right after the tested one shows a wrong end position, since its
            // prefix would then be shifted or overwritten.
            log.write(stamp, QStringLiteral("x"));
            if (batched)
                log.endBatch();
            expected += "[2026-09-22 10:00:00.005] " + text.toUtf8() + "\r\n[2026-09-22 10:00:00.005] x\r\n";
        }
        QCOMPARE(readAll(log.pathAt(stamp)), expected);
    }

    // 200 entries of 1028 bytes make 205600 bytes in a single batch, so part of it must reach the
    // disk before the batch ends. The final size then shows that nothing was lost or written
    // twice.
    void largeBatchesAreWrittenAsTheyGrow()
    {
        QTemporaryDir app;
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 0));
        const QString text(1000, QLatin1Char('x'));
        log.beginBatch();
        for (int i = 0; i < 200; ++i)
            log.write(stamp, text);
        QVERIFY(QFileInfo(log.pathAt(stamp)).size() > 0); // not all held back in memory
        log.endBatch();
        // The 28 extra bytes are the 26 of "[2026-09-22 10:00:00.000] " and the closing CR LF.
        QCOMPARE(QFileInfo(log.pathAt(stamp)).size(), qint64(200 * (1000 + 28)));
    }

    // A log on a full disk: the notice names the system's reason, and the file keeps whole lines.
    void aFullDiskIsNamedAndLeavesWholeLines_data()
    {
        testsupport::addFullDiskColumns();
        for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows())
            testsupport::addFullDiskRow(row, row.name);
    }
    void aFullDiskIsNamedAndLeavesWholeLines()
    {
        FULL_DISK_CASE(disk);
        const QString app = disk.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(app + QStringLiteral("/logs")));
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 0));
        QString path;
        const QByteArray notices = disk.run([&] {
            uwb::SerialLogFile log(app);
            // The guard for low space is another matter: here the disk itself refuses.
            log.setSpaceQuery([](const QString &) { return uwb::SerialLogFile::Space{qint64(1) << 40, qint64(1) << 41}; });
            path = log.pathAt(stamp);
            for (int i = 0; i < 100; ++i)
                log.write(stamp, QStringLiteral("[RANGE] %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(88, QLatin1Char('r')));
            return log.takeNotices().join(QLatin1Char('\n')).toUtf8();
        });
        path = uwb::SerialLogFile(app).pathForDay(stamp.dayTag());
        QCOMPARE(QString::fromUtf8(notices),
                 QStringLiteral("[SYS] Log not writable: %1 (%2)").arg(path, disk.expectedReason()));
        const QByteArray file = QFileInfo::exists(path) ? readAll(path) : QByteArray();
        QVERIFY(file.size() < 100 * 129);
        QCOMPARE(file.size() % 129, 0); // "[date] [RANGE] nnnn r...r\r\n", every one whole
        QVERIFY(file.isEmpty() || file.endsWith("\r\n"));
    }

    void unwritableLocationDropsTheEntry()
    {
        QTemporaryDir app;
        // "logs" is a plain file, so the directory cannot be created.
        QFile blocker(app.path() + QStringLiteral("/logs"));
        // Opening for writing creates the blocking file, which must exist before the log tries to
        // make its folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        uwb::SerialLogFile log(app.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 1));
        log.write(stamp, QStringLiteral("dropped"));
        // The write has no result to check, so the test asks that the call returns and leaves no
        // file at the path.
        QVERIFY(!QFile::exists(log.pathAt(stamp)));
    }

    void sharedTemporaryDirectoryIsOwnerOnly()
    {
        QTemporaryDir tmp;
        // Braces are needed here: with parentheses the line would declare a function taking a
        // function that returns a QString.
        uwb::SerialLogFile log{QString()};
        // Set before the first path is asked for, so the test stays inside its own folder and away
        // from the machine's real shared one.
        log.setTemporaryDirectory(tmp.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 1));
        QCOMPARE(log.pathAt(stamp), tmp.path() + QStringLiteral("/NAVRIX_logs/NAVRIX_serial_config_20260922.log"));
        log.write(stamp, QStringLiteral("private"));
        QCOMPARE(readAll(log.pathAt(stamp)), QByteArray("[2026-09-22 10:00:00.001] private\r\n"));
        // A common umask of 022 would leave 0755 for the folder and 0644 for the file, so both
        // modes have to be narrowed on purpose.
        QCOMPARE(modeOf(tmp.path() + QStringLiteral("/NAVRIX_logs")), 0700);
        QCOMPARE(modeOf(log.pathAt(stamp)), 0600);
    }

    void sharedDirectoryWithWidePermissionsIsTightened()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/NAVRIX_logs");
        QVERIFY(QDir().mkpath(dir));
        // The umask limits what mkpath grants, so the wide mode is set explicitly to make the
        // starting point certain.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        // An existing folder of the right owner is repaired and accepted, not rejected for its
        // mode.
        QVERIFY(uwb::ensurePrivateDirectory(dir));
        QCOMPARE(modeOf(dir), 0700);
    }

    void linksInTheSharedDirectoryAreRefused_data()
    {
        QTest::addColumn<bool>("linkTheDirectory");
        QTest::newRow("file is a link") << false;
        QTest::newRow("directory is a link") << true;
    }

    // The link is planted before the first write, either in place of the folder or in place of the
    // log file inside a proper folder. In both cases the entry must be dropped, not written
    // through the link.
    void linksInTheSharedDirectoryAreRefused()
    {
        QFETCH(bool, linkTheDirectory);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        uwb::SerialLogFile log{QString()};
        log.setTemporaryDirectory(tmp.path());
        uwb::LogTimeStamp stamp;
        stamp.set(localMs(2026, 9, 22, 10, 0, 0, 1));
        const QString dir = tmp.path() + QStringLiteral("/NAVRIX_logs");
        const QString victim = elsewhere.path() + QStringLiteral("/victim");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("untouched");
        }
        if (linkTheDirectory) {
            QVERIFY(QFile::link(elsewhere.path(), dir));
        } else {
            // The folder is made properly first, so the link at the file's path is the sole reason
            // for refusing.
            QVERIFY(uwb::ensurePrivateDirectory(dir));
            QVERIFY(QFile::link(victim, log.pathAt(stamp)));
        }
        log.write(stamp, QStringLiteral("must not land"));
        // In the file case a followed link would append to this file. In the folder case it would
        // create a new log beside it, which the listing below detects.
        QCOMPARE(readAll(victim), QByteArray("untouched"));
        // Nothing was created behind the link either.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("victim")});
    }

    void foreignOwnerIsRefused()
    {
        // Giving a file to another user needs root on the usual systems, so other accounts skip
        // the test instead of failing it.
        if (::geteuid() != 0)
            QSKIP("changing an owner needs root");
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/NAVRIX_logs");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
        // A folder owned by someone else cannot be made private by changing its mode, since the
        // owner could change it back. The helper has to report failure.
        QVERIFY(!uwb::ensurePrivateDirectory(dir));

        // The second half uses a folder that passes, so that the owner of the file alone causes
        // the refusal.
        const QString own = tmp.path() + QStringLiteral("/own");
        QVERIFY(uwb::ensurePrivateDirectory(own));
        const QString file = own + QStringLiteral("/f.log");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
        QFile target;
        QVERIFY(!uwb::openPrivateFileForAppend(target, file));
        // The QFile belongs to the caller, so a refused open must not hand it back open on the
        // foreign file.
        QVERIFY(!target.isOpen());
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSerialLogFile)
#include "tst_seriallogfile.moc"
