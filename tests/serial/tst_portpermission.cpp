// A serial device the user may not open: the open fails with the usual status text and the
// receive view says how to get access. The device is a pseudo-terminal whose owner may not use
// it while its group may; the open runs as a user outside that group (this one, or "nobody"
// when the tests run as root, who may open anything).

#include "link/portpermission.h"
#include "serialtestsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/stat.h>

using namespace serialtest;

namespace {

const char *const kChildOption = "--open-denied";
constexpr uid_t kNobody = 65534;

struct Outcome
{
    bool opened = true;
    QString status;
    QStringList lines;
};

// Types the path into the port box and presses the open button, as a user would.
Outcome openThroughThePage(const QString &path)
{
    Page page;
    page.port.setEditText(path);
    page.open.click();
    page->flushReceiveView();
    return {page->isPortOpen(), page.statusBar.currentMessage(), page.newViewLines()};
}

// The same, as another user: this program runs itself under setpriv and reports on stdout.
bool openAsNobody(const QString &path, Outcome *outcome, QString *skipReason)
{
    // A copy anyone may run: the build folder may be closed to other users.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/tst_portpermission");
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program)
        || ::chmod(QFile::encodeName(dir.path()).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(program).constData(), 0755) != 0) {
        *skipReason = QStringLiteral("cannot copy the test program for another user");
        return false;
    }
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                 QStringLiteral("--clear-groups"), program, QString::fromLatin1(kChildOption), path});
    if (!child.waitForStarted(kLoadedWaitMs)) {
        *skipReason = QStringLiteral("setpriv (util-linux) is not available to run the open as user nobody");
        return false;
    }
    if (!child.waitForFinished(3 * kLoadedWaitMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *skipReason = QStringLiteral("the open as user nobody did not run: exit %1, %2")
                          .arg(child.exitCode())
                          .arg(QString::fromLocal8Bit(child.readAllStandardError()).trimmed());
        return false;
    }
    const QStringList report = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (report.size() < 2)
        return false;
    outcome->opened = report.at(0) == QLatin1String("opened");
    outcome->status = report.at(1);
    outcome->lines = report.mid(2);
    if (!outcome->lines.isEmpty() && outcome->lines.constLast().isEmpty())
        outcome->lines.removeLast();
    return true;
}

int runChild(const QString &path)
{
    const Outcome outcome = openThroughThePage(path);
    QTextStream out(stdout);
    out << (outcome.opened ? "opened" : "closed") << '\n' << outcome.status << '\n';
    for (const QString &line : outcome.lines)
        out << line << '\n';
    return 0;
}

} // namespace

class TestPortPermission : public QObject
{
    Q_OBJECT

private slots:
    void hintText_data()
    {
        QTest::addColumn<bool>("groupMayReadWrite");
        QTest::addColumn<QString>("expected");
        QTest::newRow("join the group")
            << true
            << QStringLiteral("[SYS] No permission for /dev/ttyUSB0: it belongs to group dialout. Add your user "
                              "to that group (sudo usermod -aG dialout $USER), then log out and log in again.");
        QTest::newRow("group may not either")
            << false
            << QStringLiteral("[SYS] No permission for /dev/ttyUSB0: not even its group dialout may read and write "
                              "it. Ask the administrator of this machine for read and write access to it.");
    }

    void hintText()
    {
        QFETCH(bool, groupMayReadWrite);
        QFETCH(QString, expected);
        QCOMPARE(uwb::portPermissionHintText(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("dialout"),
                                             groupMayReadWrite),
                 expected);
    }

    void devicePathOfPortName()
    {
        QCOMPARE(uwb::serialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(uwb::serialDevicePath(QStringLiteral("/dev/pts/7")), QStringLiteral("/dev/pts/7"));
    }

    void noHintWhenPermissionIsNotTheReason()
    {
        QCOMPARE(uwb::portPermissionHint(QStringLiteral("/dev/kavrelo-no-such-port")), QString());
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminals here");
        QCOMPARE(uwb::portPermissionHint(pty.slavePath()), QString());

        // A port that is simply missing keeps its failure as it was, without a hint.
        const Outcome missing = openThroughThePage(QStringLiteral("/dev/kavrelo-no-such-port"));
        QVERIFY(!missing.opened);
        QVERIFY(missing.status.startsWith(QStringLiteral("Open failed: ")));
        QCOMPARE(missing.lines, QStringList());
    }

    void deniedPortShowsStatusAndHint()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminals here");
        const QString path = pty.slavePath();
        // Group read and write only: the owner (this user) is shut out, the group is not.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0060), 0);
        const QString group = QFileInfo(path).group();
        QVERIFY(!group.isEmpty());

        Outcome outcome;
        if (::geteuid() != 0) {
            if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
                QSKIP("this user is in the terminal's group and may open it anyway");
            outcome = openThroughThePage(path);
        } else {
            QString skipReason;
            if (!openAsNobody(path, &outcome, &skipReason))
                QSKIP(qPrintable(skipReason));
        }
        QVERIFY(!outcome.opened);
        QCOMPARE(outcome.status, QStringLiteral("Open failed: Permission denied"));
        QCOMPARE(outcome.lines, QStringList{uwb::portPermissionHintText(path, group, true)});
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kChildOption) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestPortPermission test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portpermission.moc"
