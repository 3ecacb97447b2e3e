// The pseudo-terminal end of the simulator: raw, non-blocking, aware of whether a program holds
// the other end open, and a full buffer is reported as "nothing written", never as an error.

#include "tools/simpty.h"

#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace sim;

class TestSimPty : public QObject
{
    Q_OBJECT

private slots:
    void fullBufferIsNotAnError()
    {
        PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        QVERIFY(pty.slavePath().startsWith(QLatin1String("/dev/pts/")));
        QVERIFY(!pty.peerConnected());
        QByteArray nothing;
        QCOMPARE(pty.readAvailable(nothing, &error), qint64(0));

        const int slave = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(slave >= 0);
        QVERIFY(pty.peerConnected());
        termios tio {};
        QCOMPARE(tcgetattr(slave, &tio), 0);
        QVERIFY(!(tio.c_lflag & ICANON)); // raw: bytes pass unchanged
        QVERIFY(!(tio.c_lflag & ECHO));

        // Nobody reads: the terminal fills up and then accepts nothing, without failing.
        const QByteArray block(4096, '\x5A');
        qint64 total = 0;
        qint64 n = 0;
        int rounds = 0;
        while ((n = pty.write(block.constData(), block.size(), &error)) > 0 && rounds < 10000) {
            total += n;
            ++rounds;
        }
        QCOMPARE(n, qint64(0));
        QVERIFY(total > 0);

        // Once the reader catches up, writing goes on.
        char buffer[4096];
        qint64 drained = 0;
        for (ssize_t r; (r = ::read(slave, buffer, sizeof buffer)) > 0;)
            drained += r;
        QVERIFY(drained > 0);
        QTRY_VERIFY(pty.write(block.constData(), 16, &error) == 16);

        // Bytes the other way arrive unchanged, CR and all.
        const QByteArray request = QByteArray::fromHex("A55A0800020D0A1C");
        QCOMPARE(::write(slave, request.constData(), request.size()), ssize_t(request.size()));
        QByteArray got;
        QTRY_VERIFY(pty.readAvailable(got, &error) >= 0 && got == request);

        ::close(slave);
        QVERIFY(!pty.peerConnected());
        pty.close();
        QVERIFY(!pty.isOpen());
        QCOMPARE(pty.write(block.constData(), 1, &error), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_simpty.moc"
