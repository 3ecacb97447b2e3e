// The serial page's log under hostile or failing conditions: a link planted at today's file
// name, a logs/ folder replaced by a file, a file system running out of space.

#include "serialtestsupport.h"

#include "link/seriallogfile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace serialtest;

namespace {

// Keeps the order of the lines and returns an empty list when none match, so a comparison with an
// exact list also checks how many there were.
QStringList linesStartingWith(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &l : lines) {
        if (l.startsWith(prefix))
            found << l;
    }
    return found;
}

// A file that is missing or cannot be opened reads as empty, so comparing with known content fails
// in that case too.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test starts from an uninitialised page, so that the failing condition, or the simulated
// free space, is in place before the first log line is written.
class TestSerialLogSafety : public QObject
{
    Q_OBJECT

private slots:
    void plantedLinkIsNotWrittenThrough()
    {
        Page page(false);
        // The folder has to be made here, because the link is planted before the page has been
        // initialised.
        QVERIFY(QDir(page.appDir.path()).mkpath(QStringLiteral("logs")));
        const QString victim = page.appDir.path() + QStringLiteral("/victim.txt");
        {
            // The inner scope closes the file, which puts its content on disk before anything else
            // reads it.
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("untouched\n");
        }
        // The link sits at the name of today's log and points to the victim file.
        QVERIFY(QFile::link(victim, page.logPath()));
        page->initializeUi();
        for (int i = 0; i < 3; ++i)
            page->processReceivedBytes(QByteArray("hello ") + QByteArray::number(i) + "\r\n" + finish(frame(0x85, 8)));

        QCOMPARE(readAll(victim), QByteArray("untouched\n"));
        // The link is left where it was, neither removed nor replaced by a real log file.
        QVERIFY(QFileInfo(page.logPath()).isSymLink());
        // Said once, with the path and why, however many lines followed.
        const QStringList notices = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log not writable: "));
        QCOMPARE(notices, QStringList{QStringLiteral("[SYS] Log not writable: %1 (the file is a symbolic link)")
                                          .arg(page.logPath())});
    }

    void logsFolderReplacedByAFileGivesOneNoticeAndRecovers()
    {
        Page page(false);
        const QString logs = page.appDir.path() + QStringLiteral("/logs");
        {
            // Opening for writing creates an empty file called "logs", so no folder of that name
            // can be made.
            QFile blocker(logs);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        page->initializeUi();
        for (int i = 0; i < 5; ++i)
            page->processReceivedBytes(finish(frame(0x85, 8)));
        // The short prefix takes in every kind of log notice, so an early "writable again" would
        // be caught as well as a repeated failure.
        QStringList notices = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log "));
        QCOMPARE(notices, QStringList{QStringLiteral("[SYS] Log not writable: %1 (%2 is not a folder)")
                                          .arg(page.logPath(), logs)});

        // The folder comes back: one line says so, and the log is written again.
        QVERIFY(QFile::remove(logs));
        // Receiving more data is enough to bring the log back; the page is not initialised again.
        page->processReceivedBytes(QByteArray("back\r\n") + finish(frame(0x85, 8)));
        notices = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log "));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last(), QStringLiteral("[SYS] Log writable again: %1").arg(page.logPath()));
        const QStringList file = page.logTexts();
        // The very line that arrived with the recovery is in the file, not just those after it.
        QVERIFY(file.contains(QStringLiteral("[TEXT] back")));
        QVERIFY(file.contains(notices.last()));
    }

    void openLineSaysTheLogIsNotWritable()
    {
        Page page(false);
        {
            QFile blocker(page.appDir.path() + QStringLiteral("/logs"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The ready line is the first that cannot be written, so the one notice counted at the end
        // already appears here.
        page->initializeUi();
        Pty pty;
        QVERIFY(pty.isValid());
        QVERIFY(openPty(page, pty));
        const QStringList opened = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Serial opened "));
        QCOMPARE(opened.size(), 1);
        // The reason is repeated inside the open line itself, next to the log path it concerns.
        QCOMPARE(opened.first(),
                 QStringLiteral("[SYS] Serial opened port=%1 baud=460800 data=8 parity=0 stop=1 log=%2 "
                                "(not writable: %3/logs is not a folder)")
                     .arg(pty.slavePath(), page.logPath(), page.appDir.path()));
        // The cause was told once already (by the first line of the page); not again.
        QCOMPARE(linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log not writable")).size(), 1);
    }

    void lowSpacePausesOnlyTheLog()
    {
        Page page(false);
        qint64 available = 8LL << 30;
        const qint64 total = 100LL << 30;
        // The lambda holds a reference to available, so assigning to that variable below changes
        // what the next query returns. The total is fixed and captured by value.
        page->setLogSpaceQuery([&available, total](const QString &) { return qMakePair(available, total); }, 0);
        page->initializeUi();
        QSignalSpy parsed(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        page->processReceivedBytes(QByteArray("before\r\n") + rangingFrame());
        QVERIFY(page.logTexts().contains(QStringLiteral("[TEXT] before")));

        // With a total of 100 GiB the space to keep is 1 GiB, or 1024 MiB, and 900 MiB falls short
        // of it.
        available = 900LL << 20; // below 1 GiB
        page->processReceivedBytes(QByteArray("during\r\n") + rangingFrame());
        page->processReceivedBytes(QByteArray("still\r\n") + rangingFrame());
        // One frame before the pause and two during it: parsing goes on while the log is paused.
        QCOMPARE(parsed.count(), 3); // nothing else stops
        QStringList notices = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log "));
        // Two chunks arrived during the pause, but it is reported once.
        QCOMPARE(notices, QStringList{QStringLiteral("[SYS] Log paused: %1 (only 900 MiB free, less than 1024 MiB); "
                                                     "it resumes when space returns")
                                          .arg(page.logPath())});
        QVERIFY(!page.logTexts().contains(QStringLiteral("[TEXT] during")));

        // 2 GiB is above the limit again, and the next bytes received resume the log.
        available = 2LL << 30;
        page->processReceivedBytes(QByteArray("after\r\n") + rangingFrame());
        notices = linesStartingWith(page.viewLines(), QStringLiteral("[SYS] Log "));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last(), QStringLiteral("[SYS] Log resumed: %1").arg(page.logPath()));
        QVERIFY(page.logTexts().contains(QStringLiteral("[TEXT] after")));
    }

    // A small file system keeps 2 % of its size free rather than a whole GiB.
    void spaceKeptFollowsTheFileSystemSize()
    {
        // 2 % of 100 GiB would be 2 GiB; the 1 GiB cap applies from 50 GiB upwards.
        QCOMPARE(uwb::SerialLogFile::spaceToKeep(100LL << 30), 1LL << 30);
        // A fiftieth of 10 GiB is about 205 MiB, below the cap, so the percentage decides.
        QCOMPARE(uwb::SerialLogFile::spaceToKeep(10LL << 30), (10LL << 30) / 50);
        // A negative size falls back to the full 1 GiB; dividing -1 by 50 would give 0 and keep
        // nothing free.
        QCOMPARE(uwb::SerialLogFile::spaceToKeep(-1), 1LL << 30);
    }
};

QTEST_MAIN(TestSerialLogSafety)
#include "tst_seriallogsafety.moc"
