// A session recorded from several modules at once: one file per module in one folder, each a
// recording of its own module's accepted samples, and the folder read back on one time line.

#include "position/sessionrecorder.h"

#include "link/samplehub.h"
#include "playback/recordingloader.h"
#include "position/positioncore.h"
#include "position/positionrecorder.h"
#include "../support/rangingsamples.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

using testsamples::sample;

constexpr qint64 kStart = 1714560000000;

QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestSessionRecorder : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("USB") << "/dev/ttyUSB0" << "uwb_position_frames_ttyUSB0.csv";
        QTest::newRow("pseudo-terminal") << "/dev/pts/3" << "uwb_position_frames_pts_3.csv";
        QTest::newRow("Windows") << "COM3" << "uwb_position_frames_COM3.csv";
        QTest::newRow("odd characters") << "/tmp/a b:c/../x" << "uwb_position_frames__tmp_a_b_c_.._x.csv";
        QTest::newRow("empty") << "" << "uwb_position_frames_port.csv";
    }
    void fileNames()
    {
        QFETCH(QString, port);
        QFETCH(QString, name);
        QCOMPARE(SessionRecorder::fileNameFor(port), name);
    }

    // Three modules publishing from link threads of their own; each file holds its module's
    // accepted rows only, and the folder reads back as one time line.
    void oneFilePerModule()
    {
        QTemporaryDir dir;
        uwb::SampleHub hub;
        const quint16 anchor = hub.addModule(QStringLiteral("/dev/ttyUSB0"));
        const quint16 tag = hub.addModule(QStringLiteral("/dev/ttyUSB1"));
        const quint16 other = hub.addModule(QStringLiteral("/dev/ttyUSB2"));
        SessionRecorder session(&hub);
        const QString folder = dir.filePath(QStringLiteral("session"));
        QString error;
        QVERIFY2(session.start(folder, {{anchor, "/dev/ttyUSB0"}, {tag, "/dev/ttyUSB1"}, {other, "/dev/ttyUSB2"}},
                               false, &error),
                 qPrintable(error));
        QVERIFY(session.isRecording());
        QCOMPARE(session.files().size(), 3);

        std::thread anchorLink([&] {
            for (int i = 0; i < 200; ++i)
                hub.publish(anchor, sample(0, 0x1001, 0x2001, 300 + i), kStart + 10 * i);
        });
        std::thread tagLink([&] {
            for (int i = 0; i < 200; ++i) {
                hub.publish(tag, sample(1, 0x2001, 0x1001, 310 + i), kStart + 10 * i + 1);
                uwb::RangingSample failed = sample(1, 0x2001, 0x1001, 0);
                hub.publish(tag, failed, kStart + 10 * i + 2); // no distance: not recorded
            }
        });
        anchorLink.join();
        tagLink.join();
        QVERIFY(session.stop(&error));
        QVERIFY(!session.isRecording());

        const QStringList anchorRows = linesOf(folder + QStringLiteral("/uwb_position_frames_ttyUSB0.csv"));
        const QStringList tagRows = linesOf(folder + QStringLiteral("/uwb_position_frames_ttyUSB1.csv"));
        const QStringList otherRows = linesOf(folder + QStringLiteral("/uwb_position_frames_ttyUSB2.csv"));
        QCOMPARE(anchorRows.size(), 201);
        QCOMPARE(tagRows.size(), 201);
        QCOMPARE(otherRows, QStringList{uwb::recordHeaderLine()}); // recorded nothing: the header alone
        QCOMPARE(anchorRows.first(), uwb::recordHeaderLine());
        QCOMPARE(anchorRows.at(1), uwb::recordLine(sample(0, 0x1001, 0x2001, 300), kStart));
        QCOMPARE(tagRows.last(), uwb::recordLine(sample(1, 0x2001, 0x1001, 509), kStart + 1991));

        const uwb::RecordingParse parse = uwb::parseSession(folder);
        QVERIFY2(parse.ok, qPrintable(parse.errorText));
        QCOMPARE(parse.frames.size(), 400);
        QCOMPARE(parse.frames.at(0).sample.myMac, quint16(0x1001));
        QCOMPARE(parse.frames.at(1).sample.myMac, quint16(0x2001));
        QCOMPARE(parse.durationMs(), qint64(1991));
    }

    void existingFilesAreKeptUnlessReplaced()
    {
        QTemporaryDir dir;
        uwb::SampleHub hub;
        const quint16 id = hub.addModule(QStringLiteral("/dev/ttyUSB0"));
        const QString path = dir.filePath(QStringLiteral("uwb_position_frames_ttyUSB0.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\n");
        }
        SessionRecorder session(&hub);
        QString error;
        QVERIFY(!session.start(dir.path(), {{id, "/dev/ttyUSB0"}}, false, &error));
        QVERIFY2(error.contains(QLatin1String("exists")), qPrintable(error));
        QCOMPARE(linesOf(path), QStringList{"earlier"});
        QVERIFY(session.start(dir.path(), {{id, "/dev/ttyUSB0"}}, true, &error));
        QVERIFY(session.stop());
        QCOMPARE(linesOf(path), QStringList{uwb::recordHeaderLine()});
        // A folder that cannot be made.
        QVERIFY(!session.start(QStringLiteral("/proc/no/such/folder"), {{id, "/dev/ttyUSB0"}}, false, &error));
        QVERIFY(!session.isRecording());
    }
};

QTEST_GUILESS_MAIN(TestSessionRecorder)
#include "tst_sessionrecorder.moc"
