// Record and replay through the whole main window: a stream from the module simulator is
// recorded on the position page, opened in the playback bar and played at 5x to the end while
// the live stream goes on; the pages receive exactly what was recorded and nothing live, and
// "停止并返回实时" brings the live stream back.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "serial/serialconfigpagecontroller.h"
#include "curves/curveseries.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "playback/uwbplaybackcontroller.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "../support/simprocess.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using simtest::Simulator;

namespace {

constexpr ushort kModuleMac = 0x1001; // the simulator answers as responder: the anchor of every sample

// The 14 sample values as one comparable text.
QString sampleText(const QList<QVariant> &v)
{
    QStringList parts;
    for (int i = 0; i < 14; ++i)
        parts << v.at(i).toString();
    return parts.join(QLatin1Char(' '));
}

bool accepted(const QList<QVariant> &s)
{
    return s.at(6).toUInt() == 0 && s.at(13).toBool() && s.at(5).toInt() != 0;
}

// timestamp_ms of every row of a recording, read without the loader.
QList<qint64> recordedTimes(const QString &path)
{
    QList<qint64> times;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return times;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        if (fields.size() == 21)
            times << fields.at(1).toLongLong();
    }
    return times;
}

} // namespace

class TestMainWindowPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
        QVERIFY(m_dir.isValid());
    }

    void recordedStreamReplaysIntoBothPages()
    {
        auto window = std::make_unique<MainWindow>(testlogs::directory());
        auto *serial = window->findChild<SerialConfigPageController *>();
        auto *position = window->findChild<UwbPositionDataPageController *>();
        auto *curves = window->findChild<UwbCurveDataPageController *>();
        auto *playback = window->findChild<UwbPlaybackController *>();
        QVERIFY(serial && position && curves && playback);
        QCOMPARE(playback->parent(), window.get());
        serial->setLogApplicationDirectory(m_dir.path());
        QWidget *positionBar = window->findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        QWidget *curveBar = window->findChild<QWidget *>(QStringLiteral("widgetUwbCurvePage"));
        QVERIFY(positionBar && curveBar);
        QCOMPARE(curveBar->findChildren<QWidget *>(QStringLiteral("widgetPlaybackBar")).size(), 1);
        const auto find = [positionBar](const char *name) {
            return positionBar->findChild<QPushButton *>(QLatin1String(name));
        };

        // Record about two seconds of a live stream.
        const QString path = m_dir.filePath(QStringLiteral("walk.csv"));
        position->setSaveFileNameProvider(
            [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
        Simulator sim;
        QVERIFY(sim.start({"--rate", "500", "--peers", "4", "--seed", "31"}));
        window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"))->setEditText(sim.path());
        window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"))->click();
        serial->flushReceiveView();
        QVERIFY(serial->isPortOpen());
        QSignalSpy live(serial, &SerialConfigPageController::uwbFrameParsed);
        auto *record = window->findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
        record->click();
        QVERIFY(position->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(live.size() >= 1000, 8000);
        record->click();
        QVERIFY(!position->isRecording());
        // The recorder took the samples on the link's side as they came in: the file holds an
        // unbroken run of the accepted live samples the window saw around the recording.
        serial->flushReceiveView();
        QStringList liveAccepted;
        for (const QList<QVariant> &s : std::as_const(live)) {
            if (accepted(s))
                liveAccepted << sampleText(s);
        }
        const QList<qint64> times = recordedTimes(path);
        QVERIFY(times.size() > 500);

        // Open it in the position page's bar; the recorder's file loads without a skipped row.
        PlaybackDialogs dialogs;
        dialogs.openFileName = [path](QWidget *, const QString &, const QString &) { return path; };
        QStringList boxes;
        dialogs.information = [&boxes](QWidget *, const QString &title, const QString &) { boxes << title; };
        dialogs.warning = [&boxes](QWidget *, const QString &title, const QString &) { boxes << title; };
        playback->setDialogs(dialogs);
        QSignalSpy replayed(playback, &UwbPlaybackController::frameReady);
        find("pushButtonPlaybackOpen")->click();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char(','))));
        QCOMPARE(playback->skippedRows(), 0);
        QCOMPARE(playback->timeline().frameCount(), times.size());
        QVERIFY(playback->playbackMode());
        QVERIFY(!record->isEnabled());

        // Play at 5x to the end while the live stream goes on.
        positionBar->findChild<QComboBox *>(QStringLiteral("comboBoxPlaybackSpeed"))->setCurrentIndex(4);
        const qsizetype liveBefore = live.size();
        find("pushButtonPlaybackPlay")->click();
        QVERIFY(playback->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!playback->isPlaying(), 10000);
        QVERIFY2(live.size() > liveBefore + 50, "the live stream should go on during the replay");

        QStringList replayedSamples;
        QList<qint64> replayedTimes;
        for (const QList<QVariant> &f : std::as_const(replayed)) {
            QVERIFY(f.at(15).toBool());
            replayedSamples << sampleText(f);
            replayedTimes << f.at(14).toLongLong();
        }
        QCOMPARE(replayedSamples.size(), times.size());
        const qsizetype first = liveAccepted.indexOf(replayedSamples.first());
        QVERIFY(first >= 0);
        QCOMPARE(replayedSamples, liveAccepted.mid(first, replayedSamples.size()));
        QCOMPARE(replayedTimes, times);

        // The position page saw the replay and nothing live; the curve holds the recorded points.
        position->flushDisplay();
        QCOMPARE(position->totalFrames(), qint64(replayedSamples.size()));
        auto *runState = window->findChild<QLabel *>(QStringLiteral("labelRunStateValue"));
        QCOMPARE(runState->text(), QStringLiteral("回放中"));
        const uwb::CurveSeries *series = curves->series(kModuleMac);
        QVERIFY(series);
        QCOMPARE(series->size(), replayedSamples.size());
        QCOMPARE(QList<qint64>(series->times().cbegin(), series->times().cend()), times);
        for (int i = 0; i < replayedSamples.size(); ++i)
            QCOMPARE(series->values(uwb::MetricDistance).at(size_t(i)), replayed.at(i).at(5).toInt() / 100.0);

        // Back to live: the pages are reset and fill again from the stream.
        find("pushButtonPlaybackStop")->click();
        QVERIFY(!playback->playbackMode());
        QVERIFY(record->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(position->totalFrames() >= 50, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(curves->series(kModuleMac) && curves->series(kModuleMac)->size() >= 50, 3000);
        QVERIFY(curves->series(kModuleMac)->times().back() > times.last());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestMainWindowPlayback)
#include "tst_mainwindowplayback.moc"
