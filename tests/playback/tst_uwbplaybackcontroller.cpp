// The playback controller with two control bars: loading and its messages (through the dialog
// seam), the rebuild around seeks, the bars in step, play to the end, loop, steps and slider drags.

#include "playback/uwbplaybackcontroller.h"
#include "link/rangingsampleargs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Fourteen columns in the order row() writes its values; a column added here needs its value there
// at the same place.
const QByteArray kHeader =
    "timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,resp_azimuth_x100,"
    "resp_elevation_x100,init_azimuth_x100,init_elevation_x100,rssi_x100,frame_count,crc_ok\n";

// One CSV line. t is an offset in milliseconds from a fixed epoch time, so row(1000, 2) is stamped
// 1714560001000. The tests give each frame its own distance and then recognise frames by it, while
// the other columns stay constant.
QByteArray row(qint64 t, int distance = 150)
{
    return QByteArray::number(1714560000000 + t) + ",1,1,0xA1,0x0B01,9," + QByteArray::number(distance)
           + ",1000,0,0,0,-4530,7,1\n";
}

// One controller driving two bars in a window that is never shown. The member order matters:
// window must exist before status, controller and the bars take it as parent, and the controller
// must exist before buildUi() is called on it.
struct Bars {
    QWidget window;
    QStatusBar *status = new QStatusBar(&window);
    UwbPlaybackController *controller = new UwbPlaybackController(status, &window);
    QWidget *first = controller->buildUi(&window);
    QWidget *second = controller->buildUi(&window);
    QStringList openAnswers; // files the open dialog answers, in turn
    QStringList boxes;       // "information|title|text" or "warning|title|text"
    bool cancelLoads = false;

    Bars()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(status);
        PlaybackDialogs d;
        // With no answer queued the dialog returns an empty string, as a file dialog does when the
        // user cancels it. Each path is used up by one opening.
        d.openFileName = [this](QWidget *, const QString &, const QString &) {
            return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        };
        // Message boxes are recorded instead of shown, because a modal box would block the test
        // until somebody closed it.
        d.information = [this](QWidget *, const QString &title, const QString &text) {
            boxes << QStringLiteral("information|%1|%2").arg(title, text);
        };
        d.warning = [this](QWidget *, const QString &title, const QString &text) {
            boxes << QStringLiteral("warning|%1|%2").arg(title, text);
        };
        // The returned callback reads cancelLoads each time it is called, so a test can set the
        // flag between two loads. Returning false asks the loader to stop.
        d.loadProgress = [this](QWidget *) -> uwb::LoadProgress {
            return [this](qint64, qint64) { return !cancelLoads; };
        };
        controller->setDialogs(d);
    }

    // Both bars use the same object names, so the search has to start at one bar; starting at the
    // window could find the other bar's widget. The type and the name must both match, otherwise
    // the result is null.
    template <typename T>
    T *in(QWidget *bar, const char *name) const
    {
        return bar->findChild<T *>(QLatin1String(name));
    }
    // Goes through the real button and the queued answer. click() runs the connected slots before
    // it returns, so the tests check the result of the load straight away.
    void open(const QString &path)
    {
        openAnswers << path;
        in<QPushButton>(first, "pushButtonPlaybackOpen")->click();
    }
    // What both bars show; they must agree.
    QString state(QWidget *bar) const
    {
        // The fields are file, time, play button text, slider value, speed, loop, stop enabled and
        // next enabled. The booleans print as 0 or 1, so a freshly loaded file ends in
        // "|0|1x|0|1|1".
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
            .arg(in<QLabel>(bar, "labelPlaybackFile")->text(), in<QLabel>(bar, "labelPlaybackTime")->text(),
                 in<QPushButton>(bar, "pushButtonPlaybackPlay")->text())
            .arg(in<QSlider>(bar, "sliderPlayback")->value())
            .arg(in<QComboBox>(bar, "comboBoxPlaybackSpeed")->currentText())
            .arg(in<QCheckBox>(bar, "checkBoxPlaybackLoop")->isChecked())
            .arg(in<QPushButton>(bar, "pushButtonPlaybackStop")->isEnabled())
            .arg(in<QPushButton>(bar, "pushButtonPlaybackNext")->isEnabled());
    }
    // A failing QCOMPARE leaves this helper but not the calling test; the failure is still
    // recorded and the caller runs on.
    void verifySame() const { QCOMPARE(state(second), state(first)); }
};

// Argument 5 of frameReady is the distance. Passing a start index leaves out the frames emitted
// before it, for example size() - 2 for the last two.
QList<int> distances(const QSignalSpy &spy, int from = 0)
{
    QList<int> out;
    for (int i = from; i < spy.size(); ++i)
        out << spy.at(i).at(5).toInt();
    return out;
}

} // namespace

class TestUwbPlaybackController : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns an empty path if the file cannot be opened. The directory is shared by the tests of
    // this class, and writing a name again replaces the earlier content.
    QString write(const char *name, const QByteArray &content)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // The data may still be buffered here; the destructor of f closes the file and flushes it
        // on return, before a caller hands the path to the controller.
        f.write(content);
        return path;
    }

private slots:
    // If this check fails, Qt Test runs none of the other test functions, which could not write
    // their files.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void startsEmptyWithEveryControlButOpenDisabled()
    {
        Bars bars;
        QCOMPARE(bars.state(bars.first), QStringLiteral("未加载回放文件|00:00.000 / 00:00.000|播放|0|1x|0|0|0"));
        bars.verifySame();
        // state() covers the enabled state of stop and next but not of the slider, so that is
        // checked apart.
        QVERIFY(!bars.in<QSlider>(bars.first, "sliderPlayback")->isEnabled());
        QCOMPARE(bars.in<QComboBox>(bars.first, "comboBoxPlaybackSpeed")->count(), 6);
        // The speed factor is the item data and the text is for display. The tests rely on the
        // item order too: index 5 is 10x.
        QCOMPARE(bars.in<QComboBox>(bars.first, "comboBoxPlaybackSpeed")->itemData(0).toDouble(), 0.25);
    }

    void loadEntersPlaybackAndRebuildsAtZero()
    {
        Bars bars;
        // The last offset is 3723004 ms = 3600000 + 2 * 60000 + 3 * 1000 + 4, shown as
        // 1:02:03.004. It makes the duration cross the hour, where the format gains a field.
        const QString path = write("three.csv", kHeader + row(0, 1) + row(1000, 2) + row(3723004, 3));
        QSignalSpy mode(bars.controller, &UwbPlaybackController::playbackModeChanged);
        QSignalSpy started(bars.controller, &UwbPlaybackController::rebuildStarted);
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        bars.open(path);
        QCOMPARE(mode.size(), 1);
        QCOMPARE(mode.at(0).at(0).toBool(), true);
        QCOMPARE(started.size(), 1);
        // Loading shows the frame at offset 0 and nothing later. The play button still reads 播放,
        // so playback mode is entered without starting to play.
        QCOMPARE(distances(frames), QList<int>{1});
        // Argument 14 is the recorded absolute time, not the offset within the file; argument 15
        // is the flag that seekRebuildsWithTheTwoReaches counts.
        QCOMPARE(frames.at(0).at(14).toLongLong(), 1714560000000);
        QCOMPARE(frames.at(0).at(15).toBool(), true);
        QCOMPARE(bars.state(bars.first),
                 QStringLiteral("three.csv  |  3 帧|00:00.000 / 1:02:03.004|播放|0|1x|0|1|1"));
        QCOMPARE(bars.in<QLabel>(bars.second, "labelPlaybackFile")->toolTip(), path);
        bars.verifySame();
        QCOMPARE(bars.status->currentMessage(), QStringLiteral("已加载回放文件：3 帧，时长 1:02:03.004"));
        QVERIFY(bars.boxes.isEmpty());
    }

    void unpackedFramesCarryTheSameSample()
    {
        Bars bars;
        QSignalSpy samples(bars.controller, &UwbPlaybackController::sampleReady);
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        // Both rows have offset 0, so the load alone delivers both and nothing has to be played.
        bars.open(write("two.csv", kHeader + row(0, 1) + row(0, 2)));
        QCOMPARE(samples.size(), 2);
        QCOMPARE(frames.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QList<QVariant> &f = frames.at(i);
            // Arguments 0 to 13 of frameReady are the fields of the sample in the order
            // rangingSampleOf() takes them. Arguments 14 and 15 match arguments 1 and 2 of
            // sampleReady.
            const uwb::RangingSample unpacked = uwb::rangingSampleOf(
                f.at(0).value<uchar>(), f.at(1).value<uchar>(), f.at(2).value<ushort>(), f.at(3).value<ushort>(),
                f.at(4).value<uchar>(), f.at(5).toInt(), f.at(6).value<ushort>(), f.at(7).toInt(), f.at(8).toInt(),
                f.at(9).toInt(), f.at(10).toInt(), f.at(11).value<short>(), f.at(12).value<uchar>(), f.at(13).toBool());
            const uwb::RangingSample sample = samples.at(i).at(0).value<uwb::RangingSample>();
            QVERIFY(unpacked == sample);
            // Ties the pair to row i of the file, so two equal but wrong samples would not pass.
            QCOMPARE(sample.distanceCm, i + 1);
            QCOMPARE(f.at(14).toLongLong(), samples.at(i).at(1).toLongLong());
            QCOMPARE(f.at(15).toBool(), samples.at(i).at(2).toBool());
        }
    }

    void skippedRowsAreReportedInABox()
    {
        Bars bars;
        // The junk line sits between two good rows, which shows that reading goes on after it. The
        // duration of 5 ms comes from the two good rows.
        bars.open(write("skips.csv", kHeader + row(0) + "junk\n" + row(5)));
        const QString message = QStringLiteral("已加载回放文件：2 帧，时长 00:00.005，已跳过 1 行无效数据");
        QCOMPARE(bars.status->currentMessage(), message);
        QCOMPARE(bars.boxes, QStringList{QStringLiteral("information|回放文件已加载|") + message});
    }

    void failedOrCancelledLoadKeepsThePreviousRecording_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("boxes");
        // The columns are fetched by type, so each value must have exactly the type declared for
        // its column; hence the explicit QByteArray.
        QTest::newRow("no usable rows") << QByteArray(kHeader + "junk\n") << false
                                        << QStringList{QStringLiteral("warning|回放文件无法加载|文件中没有可用的定位帧。")};
        // The content is a usable recording, so the cancel flag alone makes this load fail. A
        // cancelled load opens no message box.
        QTest::newRow("cancelled") << QByteArray(kHeader + row(0)) << true << QStringList{};
    }
    void failedOrCancelledLoadKeepsThePreviousRecording()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, cancel);
        QFETCH(QStringList, boxes);
        Bars bars;
        const QString good = write("good.csv", kHeader + row(0) + row(10) + row(20));
        bars.open(good);
        // Moves off the start, since otherwise the later check for position 0 would pass without a
        // rewind.
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackNext")->click();
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 10);

        // Created after the first load, so the single change counted below belongs to the second
        // open.
        QSignalSpy mode(bars.controller, &UwbPlaybackController::playbackModeChanged);
        // Set after the good file is in; set earlier, it would have cancelled that load as well.
        bars.cancelLoads = cancel;
        bars.open(write("second.csv", content));
        QCOMPARE(bars.boxes, boxes);
        QCOMPARE(bars.controller->timeline().frameCount(), 3);
        QCOMPARE(bars.controller->path(), good);
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 0); // rewound
        QCOMPARE(mode.size(), 1);                                      // left playback mode
        QCOMPARE(bars.in<QLabel>(bars.second, "labelPlaybackFile")->text(), QStringLiteral("good.csv  |  3 帧"));
        bars.verifySame();
    }

    void seekRebuildsWithTheTwoReaches()
    {
        Bars bars;
        QByteArray content = kHeader;
        for (int s = 0; s <= 720; ++s)
            content += row(s * 1000, s);
        // 721 frames, one per second from 0 to 720, each with its second as distance. The spies
        // come after the load so that its own rebuild is not counted.
        bars.open(write("twelve.csv", content));
        QSignalSpy started(bars.controller, &UwbPlaybackController::rebuildStarted);
        QSignalSpy finished(bars.controller, &UwbPlaybackController::rebuildFinished);
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        bars.controller->seekTo(600000);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 1);
        // Both ends count: seconds 300 to 600 are 600 - 300 + 1 = 301 frames.
        QCOMPARE(frames.size(), 301); // minutes 5 to 10
        QCOMPARE(frames.first().at(5).toInt(), 300);
        QCOMPARE(frames.last().at(5).toInt(), 600);
        int positionFrames = 0;
        for (const QList<QVariant> &f : frames)
            positionFrames += f.at(15).toBool() ? 1 : 0;
        QCOMPARE(positionFrames, 6); // the last 5 s: 595 … 600
        // The slider runs to 100000 whatever the duration: 600000 / 720000 * 100000 = 83333.3, cut
        // to 83333.
        QCOMPARE(bars.in<QSlider>(bars.second, "sliderPlayback")->value(), 83333);
        bars.verifySame();
    }

    void stepsAtTheEnds()
    {
        Bars bars;
        bars.open(write("steps.csv", kHeader + row(0, 1) + row(100, 2) + row(200, 3)));
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        // The steps are clicked on the second bar while the position is read from the controller,
        // so this also shows that the second bar is connected.
        QPushButton *previous = bars.in<QPushButton>(bars.second, "pushButtonPlaybackPrevious");
        QPushButton *next = bars.in<QPushButton>(bars.second, "pushButtonPlaybackNext");
        previous->click(); // at the first frame: stays there
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 0);
        next->click();
        next->click();
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 200);
        next->click(); // at the last frame: the duration
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 200);
        previous->click();
        QCOMPARE(bars.controller->timeline().currentPositionMs(), 100);
        // Each step rebuilds from the start: the last rebuild shows frames 1 and 2.
        QCOMPARE(distances(frames, frames.size() - 2), (QList<int>{1, 2}));
        bars.verifySame();
    }

    void playsToTheEndThenFromZeroAgain()
    {
        Bars bars;
        // Two frames share the last time, 40 ms. Playback must deliver both before it finishes.
        bars.open(write("short.csv", kHeader + row(0, 1) + row(20, 2) + row(40, 3) + row(40, 4)));
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        bars.in<QComboBox>(bars.second, "comboBoxPlaybackSpeed")->setCurrentIndex(5); // 10x
        QCOMPARE(bars.controller->timeline().speed(), 10.0);
        bars.verifySame();
        QPushButton *play = bars.in<QPushButton>(bars.first, "pushButtonPlaybackPlay");
        play->click();
        QCOMPARE(play->text(), QStringLiteral("暂停"));
        QCOMPARE(bars.in<QPushButton>(bars.second, "pushButtonPlaybackPlay")->text(), QStringLiteral("暂停"));
        // Playing depends on the event loop, which QTRY_VERIFY keeps running while it waits. At
        // 10x the 40 ms pass in about 4 ms.
        QTRY_VERIFY(!bars.controller->isPlaying());
        // Frame 1 is missing because the load had already shown it; play goes on from the frame
        // after it.
        QCOMPARE(distances(frames), (QList<int>{2, 3, 4}));
        QCOMPARE(bars.status->currentMessage(), QStringLiteral("回放已完成"));
        QCOMPARE(bars.in<QLabel>(bars.second, "labelPlaybackTime")->text(), QStringLiteral("00:00.040 / 00:00.040"));
        bars.verifySame();

        frames.clear();
        // Pressing play at the end starts over, so frame 1 is emitted again this time.
        play->click(); // from 0 again
        QTRY_VERIFY(!bars.controller->isPlaying());
        QCOMPARE(distances(frames), (QList<int>{1, 2, 3, 4}));
    }

    void loopRestartsWithoutTheFinishedMessage()
    {
        Bars bars;
        bars.open(write("loop.csv", kHeader + row(0, 1) + row(10, 2)));
        bars.in<QCheckBox>(bars.second, "checkBoxPlaybackLoop")->setChecked(true);
        QVERIFY(bars.in<QCheckBox>(bars.first, "checkBoxPlaybackLoop")->isChecked());
        bars.in<QComboBox>(bars.first, "comboBoxPlaybackSpeed")->setCurrentIndex(5);
        // Removes the message left by the load. If the text is still empty later, no finished
        // message was shown at the turns of the loop.
        bars.status->clearMessage();
        QSignalSpy started(bars.controller, &UwbPlaybackController::rebuildStarted);
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackPlay")->click();
        // Each return to the start begins a rebuild, so waiting for three shows that the loop goes
        // on and does not restart just once.
        QTRY_VERIFY(started.size() >= 3);
        QVERIFY(bars.controller->isPlaying());
        QVERIFY(bars.status->currentMessage().isEmpty());
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackStop")->click();
        QVERIFY(!bars.controller->isPlaying());
        // Stop does more than pause: it also leaves playback mode.
        QVERIFY(!bars.controller->playbackMode());
        bars.verifySame();
    }

    // A single frame gives a duration of 0, and looping over that would restart without ever
    // advancing. Playback therefore ends inside the click, which is why a plain QVERIFY is enough
    // here.
    void oneFrameFinishesAtOnceEvenWithLoop()
    {
        Bars bars;
        bars.open(write("one.csv", kHeader + row(0, 9)));
        bars.in<QCheckBox>(bars.first, "checkBoxPlaybackLoop")->setChecked(true);
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackPlay")->click();
        QVERIFY(!bars.controller->isPlaying());
        // The spy was connected after the load, so this 9 was emitted by pressing play, with the
        // position already at the end.
        QCOMPARE(distances(frames), QList<int>{9});
        QCOMPARE(bars.status->currentMessage(), QStringLiteral("回放已完成"));
    }

    void sliderDragPausesAndReleaseRebuildsAndResumes()
    {
        Bars bars;
        QByteArray content = kHeader;
        for (int i = 0; i <= 100; ++i)
            content += row(i * 1000, i);
        // The recording lasts 100000 ms, so one slider unit equals one millisecond and 50000 is
        // 00:50.000.
        bars.open(write("drag.csv", content));
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackPlay")->click();
        QVERIFY(bars.controller->isPlaying());

        QSlider *slider = bars.in<QSlider>(bars.second, "sliderPlayback");
        QSignalSpy frames(bars.controller, &UwbPlaybackController::frameReady);
        // setSliderDown() emits the pressed and released signals as a mouse would, and
        // setSliderPosition() emits the moved signal while the slider is down.
        slider->setSliderDown(true); // pressed
        QVERIFY(!bars.controller->isPlaying());
        slider->setSliderPosition(50000); // moved
        QCOMPARE(bars.in<QSlider>(bars.first, "sliderPlayback")->value(), 50000);
        QCOMPARE(bars.in<QLabel>(bars.first, "labelPlaybackTime")->text(), QStringLiteral("00:50.000 / 01:40.000"));
        slider->setSliderDown(false); // released
        QVERIFY(bars.controller->isPlaying());
        // The event loop has not run since the release, so the last frame comes from the rebuild
        // and not from resumed playing. Frame 50 has been shown, so 51 is next.
        QCOMPARE(frames.last().at(5).toInt(), 50);
        QCOMPARE(bars.controller->timeline().nextIndex(), 51);
        bars.in<QPushButton>(bars.first, "pushButtonPlaybackPlay")->click();
        QVERIFY(!bars.controller->isPlaying());
        bars.verifySame();
    }

    void playWithoutARecordingAsksForOne()
    {
        Bars bars;
        bars.openAnswers << write("asked.csv", kHeader + row(0));
        // The button itself is disabled until something is loaded; the slot still asks.
        QVERIFY(!bars.in<QPushButton>(bars.second, "pushButtonPlaybackPlay")->isEnabled());
        // Calls the slot by name, and directly because both sides are in one thread. The load is
        // therefore complete on return; a false result would mean that no such slot exists.
        QVERIFY(QMetaObject::invokeMethod(bars.controller, "onPlayPauseClicked"));
        QCOMPARE(bars.controller->timeline().frameCount(), 1);
        QVERIFY(bars.controller->playbackMode());
    }
};

// Creates the application object that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUwbPlaybackController)
#include "tst_uwbplaybackcontroller.moc"
