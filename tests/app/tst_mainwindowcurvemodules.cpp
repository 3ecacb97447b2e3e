// The curve page of a window with an anchor's and a tag's module open, against the real
// simulator's network: one module alone names none; with both, each end of the pair is a series
// of its own named after its port, and "两端对比" pairs them; a session folder of both replays
// with its ends apart.

#include "app/mainwindow.h"
#include "../support/simprocess.h"
#include "../support/testlogdirectory.h"
#include "curves/bothendswindow.h"
#include "curves/curveplotwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "playback/playbackdialogs.h"
#include "playback/uwbplaybackcontroller.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "serial/serialconfigpagecontroller.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kWaitMs = 30000; // generous: the suite runs in parallel and under sanitizers

QString macText(quint16 mac)
{
    return QStringLiteral("0x%1").arg(mac, 4, 16, QLatin1Char('0'));
}

// The simulator's network of one anchor and one tag; false when it did not announce both.
bool startPair(QProcess &sim, int rate, int seed, simtest::NetworkTerminal *anchor, simtest::NetworkTerminal *tag)
{
    const QList<simtest::NetworkTerminal> terminals = simtest::startNetwork(
        sim, {"--network", "1", "--rate", QString::number(rate), "--seed", QString::number(seed), "--duration", "120"}, 2);
    if (terminals.size() != 2)
        return false;
    const int anchorAt = terminals.at(0).role == QLatin1String("RESP") ? 0 : 1;
    *anchor = terminals.at(anchorAt);
    *tag = terminals.at(1 - anchorAt);
    return tag->role == QLatin1String("INIT");
}

// The rows of every recording in the folder, the fewest of them.
qsizetype fewestRows(const QString &folder, int files)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    if (names.size() != files)
        return 0;
    qsizetype fewest = -1;
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const qsizetype rows = file.readAll().count('\n') - 1; // below the header
        fewest = fewest < 0 ? rows : std::min(fewest, rows);
    }
    return fewest;
}

struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    UwbCurveDataPageController *curves = window->findChild<UwbCurveDataPageController *>();
    QTableWidget *modules = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetModules"));
    QComboBox *port = window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
    QPushButton *openButton = window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
    QComboBox *tags = window->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
    QPushButton *bothEnds = window->findChild<QPushButton *>(QStringLiteral("pushButtonBothEnds"));

    bool isComplete() const { return serial && curves && modules && port && openButton && tags && bothEnds; }

    // The anchor's and then the tag's module opened from the serial page.
    void openBoth(const simtest::NetworkTerminal &anchor, const simtest::NetworkTerminal &tag)
    {
        pressOpen(anchor.path);
        QTRY_VERIFY_WITH_TIMEOUT(serial->isPortOpen(), kWaitMs);
        pressOpen(tag.path);
    }

    void pressOpen(const QString &path)
    {
        port->setEditText(path);
        openButton->click();
    }

    QStringList tagTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tags->count(); ++i)
            texts.append(tags->itemText(i));
        return texts;
    }
};

} // namespace

class TestMainWindowCurveModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (run through ctest)");
    }

    void bothEndsOfAPairKeptApart()
    {
        QProcess sim;
        simtest::NetworkTerminal anchor, tag;
        QVERIFY(startPair(sim, 50, 13, &anchor, &tag));

        Window w;
        QVERIFY(w.isComplete());
        w.window->show();
        auto *tabs = w.window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(w.curves->plot()))
                tabs->setCurrentIndex(i);
        }
        QVERIFY(w.curves->plot()->isVisible());

        // The anchor's module alone: its tag listed by MAC only, as ever.
        w.pressOpen(anchor.path);
        QTRY_VERIFY_WITH_TIMEOUT(w.serial->isPortOpen(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.tagTexts(), (QStringList{QStringLiteral("全部"), macText(tag.mac)}), kWaitMs);
        QCOMPARE(w.curves->currentAnchor(), anchor.mac);
        QTRY_COMPARE_WITH_TIMEOUT(w.curves->plot()->title(),
                                  QStringLiteral("距离 曲线 (基站 %1)").arg(macText(anchor.mac)), kWaitMs);

        // The tag's module beside it: both ends listed, each by its port.
        w.pressOpen(tag.path);
        const QString atAnchor = QStringLiteral("%1 (%2)").arg(macText(tag.mac), anchor.path);
        const QString atTag = QStringLiteral("%1 (%2)").arg(macText(tag.mac), tag.path);
        QTRY_COMPARE_WITH_TIMEOUT(w.tagTexts(), (QStringList{QStringLiteral("全部"), atAnchor, atTag}), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.curves->plot()->title(),
                                  QStringLiteral("距离 曲线 (基站 %1, 模块 %2)").arg(macText(anchor.mac), anchor.path),
                                  kWaitMs);

        // Each end's samples in its own series: the anchor's module's whole series is its one tag's.
        const uwb::CurveHistory &history = w.curves->history();
        QCOMPARE(history.moduleCount(), 2);
        const quint16 anchorModule = w.curves->currentModule();
        const quint16 tagModule = history.modules().at(history.modules().at(0) == anchorModule ? 1 : 0);
        QCOMPARE(history.ownTag(tagModule, anchor.mac), int(tag.mac));
        QCOMPARE(history.ownTag(anchorModule, anchor.mac), -1);
        const uwb::CurveSeries *anchorEnd = history.series({anchorModule, anchor.mac, uwb::CurveKey::kWholeAnchor});
        const uwb::CurveSeries *anchorTag = history.series({anchorModule, anchor.mac, tag.mac});
        QTRY_VERIFY_WITH_TIMEOUT(history.series({tagModule, anchor.mac, uwb::CurveKey::kWholeAnchor}), kWaitMs);
        QVERIFY(anchorEnd && anchorTag);
        QCOMPARE(anchorEnd->size(), anchorTag->size());

        // The tag's end shown alone.
        w.tags->setCurrentIndex(2);
        QCOMPARE(w.curves->shownKey(), (uwb::CurveKey{tagModule, anchor.mac, uwb::CurveKey::kWholeAnchor}));
        QCOMPARE(w.curves->plot()->title(), QStringLiteral("距离 曲线 (基站 %1, 标签 %2, 模块 %3)")
                                                .arg(macText(anchor.mac), macText(tag.mac), tag.path));
        QTRY_VERIFY_WITH_TIMEOUT(w.curves->plot()->pointCount() > 0, kWaitMs);

        // "两端对比" pairs the two ends.
        QTRY_VERIFY_WITH_TIMEOUT(w.bothEnds->isVisible(), kWaitMs);
        w.bothEnds->click();
        BothEndsWindow *ends = w.curves->bothEndsWindow();
        QVERIFY(ends);
        QTRY_VERIFY_WITH_TIMEOUT(ends->figures().pairs > 0, kWaitMs);
        QCOMPARE(ends->currentPair().anchor, anchor.mac);
        QCOMPARE(ends->currentPair().tag, tag.mac);
        sim.terminate();
        sim.waitForFinished(5000);
    }

    void sessionReplayKeepsBothEndsApart()
    {
        QProcess sim;
        simtest::NetworkTerminal anchor, tag;
        QVERIFY(startPair(sim, 100, 17, &anchor, &tag));
        Window w;
        QVERIFY(w.isComplete());
        auto *position = w.window->findChild<UwbPositionDataPageController *>();
        auto *playback = w.window->findChild<UwbPlaybackController *>();
        auto *record = w.window->findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
        QVERIFY(position && playback && record);
        w.openBoth(anchor, tag);
        QTRY_COMPARE_WITH_TIMEOUT(w.curves->history().moduleCount(), 2, kWaitMs);

        // Both modules recorded as a session folder, then replayed on one time line.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("session"));
        position->setSaveFileNameProvider(
            [folder](QWidget *, const QString &, const QString &, const QString &) { return folder; });
        record->click();
        QVERIFY(position->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(fewestRows(folder, 2) >= 40, kWaitMs);
        record->click();
        QVERIFY(!position->isRecording());
        PlaybackDialogs dialogs;
        dialogs.information = [](QWidget *, const QString &, const QString &) {};
        dialogs.warning = [](QWidget *, const QString &, const QString &) {};
        playback->setDialogs(dialogs);
        QString error;
        QVERIFY2(playback->loadSession(folder, &error), qPrintable(error));
        QWidget *bar = w.window->findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        QVERIFY(bar);
        bar->findChild<QComboBox *>(QStringLiteral("comboBoxPlaybackSpeed"))->setCurrentIndex(4);
        bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackPlay"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!playback->isPlaying(), kWaitMs);

        // Each recording is an end of its own, named by the module that recorded it (listed in
        // the order the ends came in).
        QStringList listed = w.tagTexts();
        std::sort(listed.begin() + 1, listed.end());
        QCOMPARE(listed, (QStringList{QStringLiteral("全部"), QStringLiteral("%1 (INIT %1)").arg(macText(tag.mac)),
                                      QStringLiteral("%1 (RESP %2)").arg(macText(tag.mac), macText(anchor.mac))}));
        const uwb::CurveHistory &history = w.curves->history();
        QCOMPARE(history.moduleCount(), 2);
        const quint16 anchorEnd = history.modules().at(history.ownTag(history.modules().at(0), anchor.mac) < 0 ? 0 : 1);
        QCOMPARE(history.ownTag(anchorEnd, anchor.mac), -1);
        const uwb::CurveSeries *whole = history.series({anchorEnd, anchor.mac, uwb::CurveKey::kWholeAnchor});
        const uwb::CurveSeries *ofTag = history.series({anchorEnd, anchor.mac, tag.mac});
        QVERIFY(whole && ofTag);
        QCOMPARE(whole->size(), ofTag->size());
        sim.terminate();
        sim.waitForFinished(5000);
    }
};

QTEST_MAIN(TestMainWindowCurveModules)
#include "tst_mainwindowcurvemodules.moc"
