// A session folder (one recording per module) played on one time line: the loader's merge of the
// files, its messages, and the control bar's folder button.

#include "playback/recordingloader.h"
#include "playback/uwbplaybackcontroller.h"
#include "position/positioncore.h"
#include "../support/rangingsamples.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace uwb;

namespace {

constexpr qint64 kStart = 1714560000000;

// A recording as the recorder writes it, one row per (time offset, distance).
QByteArray recording(int deviceType, quint16 myMac, quint16 peerMac, const QList<QPair<qint64, int>> &rows)
{
    QByteArray text = recordHeaderLine().toUtf8() + '\n';
    for (const auto &[at, cm] : rows)
        text += recordLine(testsamples::sample(quint8(deviceType), myMac, peerMac, cm), kStart + at).toUtf8() + '\n';
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestSessionPlayback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A folder of three modules: an anchor and two tags, their rows interleaved in time.
    QString threeModules(const char *name)
    {
        const QString folder = m_dir.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/uwb_position_frames_ttyUSB0.csv"),
                  recording(0, 0x1001, 0x2001, {{0, 100}, {40, 101}, {80, 102}}));
        writeFile(folder + QStringLiteral("/uwb_position_frames_ttyUSB1.csv"),
                  recording(1, 0x2001, 0x1001, {{1, 110}, {40, 111}, {81, 112}}));
        writeFile(folder + QStringLiteral("/uwb_position_frames_ttyUSB2.csv"),
                  recording(1, 0x2002, 0x1001, {{20, 300}, {60, 301}}));
        writeFile(folder + QStringLiteral("/notes.txt"), "not a recording\n");
        return folder;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void filesOfAFolderOnOneTimeLine()
    {
        const QString folder = threeModules("session");
        QStringList files;
        const RecordingParse parse = parseSession(folder, {}, &files);
        QVERIFY2(parse.ok, qPrintable(parse.errorText));
        QCOMPARE(files.size(), 3);
        QVERIFY(files.at(0).endsWith(QLatin1String("ttyUSB0.csv")));
        QList<int> cm;
        QList<qint64> rel;
        for (const PlaybackFrame &f : parse.frames) {
            cm << f.sample.distanceCm;
            rel << f.relMs;
        }
        // Equal times (40 ms) keep the files' name order.
        QCOMPARE(cm, (QList<int>{100, 110, 300, 101, 111, 301, 102, 112}));
        QCOMPARE(rel, (QList<qint64>{0, 1, 20, 40, 40, 60, 80, 81}));
        QCOMPARE(parse.durationMs(), qint64(81));
        QCOMPARE(parse.frames.at(2).sample.myMac, quint16(0x2002));
        QCOMPARE(parse.frames.at(2).timeMs, kStart + 20);
    }

    void foldersThatDoNotLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("error");
        QTest::newRow("no recordings") << "empty" << QByteArray() << "文件夹中没有定位录制文件。";
        QTest::newRow("a file that is no recording")
            << "broken" << QByteArray("a,b\n1,2\n") << "uwb_position_frames_b.csv：缺少必需列：";
        QTest::newRow("headers alone") << "headers" << (recordHeaderLine().toUtf8() + '\n')
                                       << "文件中没有可用的定位帧。";
    }
    void foldersThatDoNotLoad()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, second);
        QFETCH(QString, error);
        const QString folder = m_dir.filePath(name);
        QVERIFY(QDir().mkpath(folder));
        if (!second.isEmpty()) {
            const QByteArray first =
                name == QLatin1String("headers") ? second : recording(0, 0x1001, 0x2001, {{0, 100}});
            QVERIFY(writeFile(folder + QStringLiteral("/uwb_position_frames_a.csv"), first));
            QVERIFY(writeFile(folder + QStringLiteral("/uwb_position_frames_b.csv"), second));
        }
        const RecordingParse parse = parseSession(folder);
        QVERIFY(!parse.ok);
        QVERIFY2(parse.errorText.startsWith(error), qPrintable(parse.errorText));
        QVERIFY(parse.frames.isEmpty());
    }

    // A module that recorded nothing leaves its header alone: the others still play.
    void aSilentModuleAddsNothing()
    {
        const QString folder = m_dir.filePath(QStringLiteral("silent"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/a.csv"), recording(0, 0x1001, 0x2001, {{0, 100}, {10, 100}})));
        QVERIFY(writeFile(folder + QStringLiteral("/b.csv"), recordHeaderLine().toUtf8() + '\n'));
        const RecordingParse parse = parseSession(folder);
        QVERIFY(parse.ok);
        QCOMPARE(parse.frames.size(), 2);
    }

    // The folder button opens a session; the bar names the folder and the message the modules.
    void theBarOpensAFolder()
    {
        const QString folder = threeModules("bar");
        QWidget window;
        auto *status = new QStatusBar(&window);
        auto *controller = new UwbPlaybackController(status, &window);
        auto *bar = controller->buildUi(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(status);
        QStringList folderAnswers{folder};
        PlaybackDialogs d;
        d.openFolderName = [&](QWidget *, const QString &caption) {
            return caption == QStringLiteral("打开 UWB 定位会话文件夹") && !folderAnswers.isEmpty()
                       ? folderAnswers.takeFirst()
                       : QString();
        };
        d.information = [](QWidget *, const QString &, const QString &) {};
        d.warning = [](QWidget *, const QString &title, const QString &text) {
            QFAIL(qPrintable(title + QLatin1Char(' ') + text));
        };
        controller->setDialogs(d);
        QSignalSpy mode(controller, &UwbPlaybackController::playbackModeChanged);
        QSignalSpy frames(controller, &UwbPlaybackController::sampleReady);

        auto *button = bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackOpenSession"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("打开会话文件夹"));
        button->click();
        QVERIFY2(mode.size() == 1, qPrintable(status->currentMessage()));
        QCOMPARE(controller->sessionFiles().size(), 3);
        QCOMPARE(controller->timeline().frameCount(), 8);
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("labelPlaybackFile"))->text(), QStringLiteral("bar  |  8 帧"));
        QCOMPARE(status->currentMessage(),
                 QStringLiteral("已加载回放文件：8 帧，时长 00:00.081，来自 3 个模块的录制文件"));
        QCOMPARE(frames.size(), 1); // the rebuild at 0: the anchor's first row

        // Played through: every module's rows, in time order.
        bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackPlay"))->click();
        QTRY_COMPARE(frames.size(), 1 + 7);
        QCOMPARE(frames.last().at(1).toLongLong(), kStart + 81);

        // A single file of it plays alone, as any recording.
        QVERIFY(controller->loadRecording(folder + QStringLiteral("/uwb_position_frames_ttyUSB2.csv")));
        QVERIFY(controller->sessionFiles().isEmpty());
        QCOMPARE(controller->timeline().frameCount(), 2);
    }
};

QTEST_MAIN(TestSessionPlayback)
#include "tst_sessionplayback.moc"
