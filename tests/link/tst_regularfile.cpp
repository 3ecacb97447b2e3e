// Opening files that must be regular: every other kind of entry is refused at once, with what it
// is, for reading, for writing and for the logs; a regular file opens for ordinary blocking I/O.

#include "link/logtimestamp.h"
#include "link/privatelogpath.h"
#include "link/regularfile.h"
#include "link/seriallogfile.h"
#include "../support/operationwatchdog.h"
#include "../support/specialfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Limit for the watchdog placed around calls that could hang: opening a FIFO in the usual blocking
// way waits until someone opens its other end.
constexpr int kBoundMs = 10000;

// An entry of the kind named by `kind` at `path`; a device is used where it is.
bool makeEntry(const QString &kind, QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo") || kind == QLatin1String("directory") || kind == QLatin1String("zero")) {
        // The path is replaced as well as read: for the zero device it becomes the device's own
        // path, so the caller must use the updated value. An empty result means the entry could
        // not be made.
        path = testsupport::makeSpecialEntry(kind, path);
        return !path.isEmpty();
    }
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array and a temporary folder's name can be long. Using >=
        // keeps one byte free for the terminating zero, which comes from the zeroed structure
        // since only the name itself is copied.
        if (fd < 0 || size_t(native.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Binding is what creates the socket's entry in the file system; nobody has to listen on
        // it.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd); // the entry stays
        return bound;
    }
    if (kind == QLatin1String("link to fifo")) {
        // The FIFO stands beside the link under its own name. The row expects the answer FIFO, so
        // the check has to look at what the link leads to and not at the link.
        const QString target = path + QStringLiteral(".target");
        return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0
               && QFile::link(target, path);
    }
    // An unknown kind counts as one that cannot be made, which makes the test skip the row.
    return false;
}

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. Assigning a new folder removes the previous one
    // with its contents, so rows can reuse the same entry name.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void nonRegularEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("reason");
        const QString fifo = QStringLiteral("not a regular file: FIFO");
        QTest::newRow("fifo, read") << "fifo" << false << fifo;
        QTest::newRow("fifo, write") << "fifo" << true << fifo;
        QTest::newRow("link to a fifo, read") << "link to fifo" << false << fifo;
        QTest::newRow("/dev/zero, read") << "zero" << false << "not a regular file: character device";
        QTest::newRow("/dev/zero, write") << "zero" << true << "not a regular file: character device";
        QTest::newRow("directory, read") << "directory" << false << "not a regular file: directory";
        QTest::newRow("directory, write") << "directory" << true << "not a regular file: directory";
        QTest::newRow("socket, read") << "socket" << false << "not a regular file: socket";
    }
    void nonRegularEntriesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, write);
        QFETCH(QString, reason);
        QString path = m_tmp->filePath(QStringLiteral("entry"));
        if (!makeEntry(kind, path))
            QSKIP("this system cannot make the entry");
        // The reason is first asked for by path alone and later compared with the one from the
        // failed open; both have to give the same words.
        QCOMPARE(uwb::nonRegularFileReason(path), reason);
        QFile file;
        QString why;
        // Rows that write also ask for create and truncate, the options under which an existing
        // entry is most easily taken for a usable file.
        uwb::RegularFileOptions options;
        options.create = write;
        options.truncate = write;
        // Starts as true so that the check below can only pass if the call really returned false.
        bool opened = true;
        {
            testsupport::OperationWatchdog watchdog(kBoundMs, {path});
            opened = uwb::openRegularFile(file, path, write ? QIODevice::WriteOnly : QIODevice::ReadOnly, &why, options);
            QVERIFY(watchdog.finish());
        }
        QVERIFY(!opened);
        QVERIFY(!file.isOpen());
        QCOMPARE(why, reason);
    }

    void regularFilesOpenForOrdinaryIo()
    {
        const QString path = m_tmp->filePath(QStringLiteral("plain.txt"));
        QFile file;
        QString why;
        uwb::RegularFileOptions create;
        create.create = true;
        create.truncate = true;
        QVERIFY2(uwb::openRegularFile(file, path, QIODevice::WriteOnly, &why, create), qPrintable(why));
        // A descriptor left in non-blocking mode would behave differently from an ordinary open
        // file, so the flag must be off once the file is handed over. The same is checked for
        // reading.
        QCOMPARE(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
        QCOMPARE(file.write("abc\n"), 4);
        file.close();

        QVERIFY(uwb::openRegularFile(file, path, QIODevice::ReadOnly, &why));
        QCOMPARE(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
        QCOMPARE(file.size(), 4);
        QCOMPARE(file.readAll(), QByteArray("abc\n"));
        file.close();

        // Append is set alone: the file already exists, so create is not needed, and the four
        // bytes written before must remain in front of the new one.
        uwb::RegularFileOptions append;
        append.append = true;
        QVERIFY(uwb::openRegularFile(file, path, QIODevice::WriteOnly, &why, append));
        file.write("d");
        file.close();
        QVERIFY(uwb::openRegularFile(file, path, QIODevice::ReadOnly, &why));
        QCOMPARE(file.readAll(), QByteArray("abc\nd"));
        file.close();

        // Without `create` a missing file stays missing.
        QVERIFY(!uwb::openRegularFile(file, m_tmp->filePath(QStringLiteral("none")), QIODevice::WriteOnly, &why));
        QVERIFY(!QFile::exists(m_tmp->filePath(QStringLiteral("none"))));
        QVERIFY(!why.isEmpty());
        // A missing entry is not of a wrong kind, so the reason is empty here, although the failed
        // open above does give one.
        QCOMPARE(uwb::nonRegularFileReason(m_tmp->filePath(QStringLiteral("none"))), QString());
    }

    // For the logs a FIFO is one more reason the file is not writable; the line after it does not wait.
    void logsRefuseSpecialFiles_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("log in the program's folder") << false;
        QTest::newRow("log in the shared temporary folder") << true;
    }
    void logsRefuseSpecialFiles()
    {
        QFETCH(bool, shared);
        // An empty folder sends the log to the shared temporary location. That location is pointed
        // at the test's own folder, so the system's real one is not touched.
        uwb::SerialLogFile log(shared ? QString() : m_tmp->path());
        log.setTemporaryDirectory(m_tmp->path());
        uwb::LogTimeStamp stamp;
        stamp.set(QDateTime::currentMSecsSinceEpoch());
        // The path depends on the stamp, so the same stamp is used throughout. The FIFO then
        // stands exactly where the probe and the writes will look for the file.
        const QString path = log.pathAt(stamp);
        QVERIFY(QDir().mkpath(log.directoryPath()));
        // mkpath leaves the permissions to the umask; here they are set explicitly to the owner
        // alone.
        QVERIFY(QFile::setPermissions(log.directoryPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        testsupport::OperationWatchdog watchdog(kBoundMs, {path});
        QCOMPARE(log.probe(stamp), QStringLiteral("not a regular file: FIFO"));
        // Nobody reads the FIFO, so a write that opened it in blocking mode would wait here. Two
        // lines are written to show that the log returns each time and not just once.
        log.write(stamp, QStringLiteral("[SYS] one"));
        log.write(stamp, QStringLiteral("[SYS] two"));
        QVERIFY(watchdog.finish());
        QVERIFY(!log.hasNotices()); // the cause was told by the probe

        QVERIFY(QFile::remove(path));
        // With the FIFO gone the next write succeeds, and the log reports the recovery in exactly
        // one notice that names the path.
        log.write(stamp, QStringLiteral("[SYS] three"));
        QCOMPARE(log.takeNotices(), QStringList{QStringLiteral("[SYS] Log writable again: %1").arg(path)});
    }

    void privateFolderNamesWhatStandsInItsPlace()
    {
        const QString path = m_tmp->filePath(QStringLiteral("NAVRIX_logs"));
        // The FIFO takes the name the log uses for its private folder in the temporary directory.
        // The wording differs from the file case: a folder was expected, so it says "not a
        // folder".
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString why;
        QVERIFY(!uwb::ensurePrivateDirectory(path, &why));
        QCOMPARE(why, QStringLiteral("not a folder: FIFO"));

        // The braces matter: with round brackets around QString() the line would declare a
        // function and not create a log.
        uwb::SerialLogFile log{QString()};
        log.setTemporaryDirectory(m_tmp->path());
        uwb::LogTimeStamp stamp;
        stamp.set(QDateTime::currentMSecsSinceEpoch());
        // The log's probe puts the path in front of the reason, since it is the folder and not the
        // log file that is in the way.
        QCOMPARE(log.probe(stamp), QStringLiteral("%1 is not a folder: FIFO").arg(path));
    }

private:
    // Held by pointer so that init can replace it for each run; deleting the object also deletes
    // the folder on disk.
    std::unique_ptr<QTemporaryDir> m_tmp;
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
