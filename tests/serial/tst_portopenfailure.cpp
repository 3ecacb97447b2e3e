// A port that does not open says why in words that say what to do: a file or device that is
// not a serial port says so, a port another program holds says "in use" and by which process.

#include "link/portopenfailure.h"
#include "tools/simpty.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The text a real open of `path` ends with.
QString failureOpening(const QString &path)
{
    QSerialPort port(path);
    if (port.open(QIODevice::ReadWrite))
        return QStringLiteral("(opened)");
    return uwb::portOpenFailureText(path, port.error(), port.errorString());
}

} // namespace

class TestPortOpenFailure : public QObject
{
    Q_OBJECT

private slots:
    void notASerialPort_data()
    {
        QTest::addColumn<QString>("kind"); // what is made at the path
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "missing" << "no such device";
        QTest::newRow("regular file") << "file" << "not a serial port (a regular file)";
        QTest::newRow("folder") << "folder" << "not a serial port (a directory)";
        QTest::newRow("FIFO") << "fifo" << "not a serial port (a FIFO)";
        QTest::newRow("character device") << "/dev/null"
                                          << "not a serial port (a character device that is not a terminal)";
    }

    void notASerialPort()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("port"));
        if (kind == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind.startsWith(QLatin1Char('/'))) {
            path = kind;
        }
        QCOMPARE(failureOpening(path), expected);
    }

    // Held by a port of this process: the lock names no one else, so no process is named.
    void heldHereIsInUse()
    {
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        QSerialPort holder(pty.slavePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        QCOMPARE(failureOpening(pty.slavePath()), QStringLiteral("in use by another program"));
        QCOMPARE(uwb::findPortHolder(pty.slavePath()).pid, 0);
    }

    // Held by another process: it is found in /proc with its name.
    void holderFoundByItsDescriptor()
    {
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        QProcess sleeper;
        sleeper.setStandardInputFile(pty.slavePath());
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted(5000));
        QTRY_COMPARE(uwb::findPortHolder(pty.slavePath()).pid, sleeper.processId());
        QCOMPARE(uwb::findPortHolder(pty.slavePath()).program, QStringLiteral("sleep"));
        sleeper.kill();
        sleeper.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestPortOpenFailure)
#include "tst_portopenfailure.moc"
