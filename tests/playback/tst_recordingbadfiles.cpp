// Bad and special recordings through the playback controller's real load path: each is refused
// at once with its reason in the warning box and the recording loaded before stays; a recording
// that grows while it loads is read as it was when opened, and the load box says so. Every load
// runs under a time bound, so one that blocks fails the test instead of hanging the suite.

#include "playback/recordingloader.h"
#include "playback/uwbplaybackcontroller.h"
#include "../support/operationwatchdog.h"
#include "../support/specialfiles.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kBoundMs = 10000;
constexpr qint64 kMiB = 1024 * 1024;

const QByteArray kHeader =
    "timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,resp_azimuth_x100,"
    "resp_elevation_x100,init_azimuth_x100,init_elevation_x100,rssi_x100,frame_count,crc_ok\n";

QByteArray row(qint64 t)
{
    return QByteArray::number(1714560000000 + t) + ",1,1,0xA1,0x0B01,9,150,1000,0,0,0,-4530,7,1\n";
}

struct Player {
    QWidget window;
    QStatusBar *status = new QStatusBar(&window);
    UwbPlaybackController *controller = new UwbPlaybackController(status, &window);
    QStringList boxes; // "information|title|text" or "warning|title|text"
    std::function<void()> onProgress;
    QString nextPath; // what the open dialog answers
    QWidget *bar = nullptr;

    Player()
    {
        auto *layout = new QVBoxLayout(&window);
        bar = controller->buildUi(&window);
        layout->addWidget(bar);
        PlaybackDialogs d;
        d.openFileName = [this](QWidget *, const QString &, const QString &) { return nextPath; };
        d.information = [this](QWidget *, const QString &title, const QString &text) {
            boxes << QStringLiteral("information|%1|%2").arg(title, text);
        };
        d.warning = [this](QWidget *, const QString &title, const QString &text) {
            boxes << QStringLiteral("warning|%1|%2").arg(title, text);
        };
        d.loadProgress = [this](QWidget *) -> uwb::LoadProgress {
            return [this](qint64, qint64) {
                if (onProgress)
                    onProgress();
                return true;
            };
        };
        controller->setDialogs(d);
    }
    void open(const QString &path)
    {
        nextPath = path;
        bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackOpen"))->click();
    }
};

// Endless zeros without a size, as /dev/zero gives them.
class EndlessZeros : public QIODevice
{
public:
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        std::memset(data, 0, size_t(maxSize));
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

class TestRecordingBadFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;

    QString write(const QString &name, const QByteArray &content, qint64 fill = 0)
    {
        const QString path = m_tmp->filePath(name);
        return testsupport::writeFilledFile(path, content, fill) ? path : QString();
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void refusedFilesKeepThePreviousRecording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("FIFO") << "fifo" << "文件打开失败：not a regular file: FIFO";
        QTest::newRow("/dev/zero") << "zero" << "文件打开失败：not a regular file: character device";
        QTest::newRow("folder") << "directory" << "文件打开失败：not a regular file: directory";
        QTest::newRow("100 MiB header line") << "long header" << "表头行超过 4 MiB，不是定位记录文件。";
        QTest::newRow("header line just over 4 MiB") << "4 MiB header" << "表头行超过 4 MiB，不是定位记录文件。";
        QTest::newRow("UTF-16") << "utf16" << "缺少必需列：";
    }
    void refusedFilesKeepThePreviousRecording()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        Player player;
        const QString good = write(QStringLiteral("good.csv"), kHeader + row(0) + row(10) + row(20));
        player.open(good);
        QCOMPARE(player.controller->timeline().frameCount(), 3);
        player.boxes.clear();

        QString path = m_tmp->filePath(QStringLiteral("bad.csv"));
        if (kind == QLatin1String("fifo") || kind == QLatin1String("zero") || kind == QLatin1String("directory")) {
            path = testsupport::makeSpecialEntry(kind, path);
            if (path.isEmpty())
                QSKIP("this system cannot make the entry");
        } else if (kind == QLatin1String("long header")) {
            path = write(QStringLiteral("bad.csv"), "timestamp_ms,", 100 * kMiB);
        } else if (kind == QLatin1String("4 MiB header")) {
            path = write(QStringLiteral("bad.csv"), QByteArray(4 * kMiB + 1, 'x') + "\n" + row(0));
        } else {
            path = write(QStringLiteral("bad.csv"), QByteArray(reinterpret_cast<const char *>(u"timestamp_ms,cmd\n"), 34));
        }
        {
            testsupport::OperationWatchdog watchdog(kBoundMs, {path});
            player.open(path);
            QVERIFY2(watchdog.finish(), "the load blocked");
        }
        QCOMPARE(player.boxes.size(), 1);
        QVERIFY2(player.boxes.first().startsWith(QStringLiteral("warning|回放文件无法加载|") + warning),
                 qPrintable(player.boxes.first()));
        QCOMPARE(player.controller->timeline().frameCount(), 3);
        QCOMPARE(player.controller->path(), good);
    }

    // Rows written after the open are not read; the load box tells that the file grew.
    void growingRecordingLoadsItsSizeAtOpen()
    {
        Player player;
        const QByteArray start = kHeader + row(0) + row(10);
        const QString path = write(QStringLiteral("growing.csv"), start);
        player.onProgress = [path] {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                f.write(row(20) + row(30) + row(40));
        };
        player.open(path);
        QCOMPARE(player.controller->timeline().frameCount(), 2);
        const QString message = QStringLiteral("已加载回放文件：2 帧，时长 00:00.010，文件在加载时仍在增长，只加载了打开时的 %1 字节")
                                    .arg(start.size());
        QCOMPARE(player.status->currentMessage(), message);
        QCOMPARE(player.boxes, QStringList{QStringLiteral("information|回放文件已加载|") + message});
    }

    // A data line just under the limit spans several blocks: the search for its end resumes
    // block by block, and the rows after it still load.
    void longDataLineAcrossBlocks()
    {
        const QByteArray content = kHeader + row(0) + QByteArray(4 * kMiB - 16, 'x') + "\n" + row(10) + row(20);
        const uwb::RecordingParse parsed = uwb::parseRecordingBytes(content);
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.frames.size(), 3);
        QCOMPARE(parsed.skippedRows, 1);
        QCOMPARE(parsed.durationMs(), 20);
        QCOMPARE(parsed.sizeAtOpen, content.size());
        QVERIFY(!parsed.grewWhileLoading);
    }

    // An endless source without a line end: the header's limit ends the load, in bounded memory.
    void endlessHeaderIsRefused()
    {
        EndlessZeros zeros;
        QVERIFY(zeros.open(QIODevice::ReadOnly));
        qint64 blocks = 0;
        uwb::LoadOptions options;
        options.progress = [&blocks](qint64, qint64) { return ++blocks < 1000; };
        testsupport::OperationWatchdog watchdog(kBoundMs);
        const uwb::RecordingParse parsed = uwb::parseRecording(zeros, options);
        QVERIFY(watchdog.finish());
        QVERIFY(!parsed.ok);
        QVERIFY(!parsed.cancelled);
        QCOMPARE(parsed.errorText, QStringLiteral("表头行超过 4 MiB，不是定位记录文件。"));
        QVERIFY2(blocks <= 5, qPrintable(QString::number(blocks))); // 1 MiB blocks up to the limit
    }
};

QTEST_MAIN(TestRecordingBadFiles)
#include "tst_recordingbadfiles.moc"
