// Shows the main window, optionally switches to a tab and waits, then saves a PNG of it.
// Usage: kavrelo-shot OUTPUT.png [--tab N] [--wait MS] [--port PATH] [--map-grid N] [--click NAME]... [--select NAME:INDEX]... [--grab NAME] [--replay FILE]
#include "app/mainwindow.h"
#include "playback/uwbplaybackcontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

// The options take effect in a fixed order before the event loop starts: tab, grid, port, then
// timers for the clicks and combo choices, then the replay. The timers fire only once exec() runs,
// and the last one takes the picture and ends the loop. Past option parsing, the exit status is 0
// only when the PNG was saved.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a PNG screenshot of the Kavrelo main window."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    const QCommandLineOption tabOption(QStringLiteral("tab"), QStringLiteral("Tab index to show."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("Milliseconds to wait before the shot."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Serial port to type in and open first."), QStringLiteral("PATH"));
    const QCommandLineOption gridOption(QStringLiteral("map-grid"), QStringLiteral("Grid scale step of the position map (0 = finest)."), QStringLiteral("N"));
    parser.addOption(tabOption);
    parser.addOption(waitOption);
    parser.addOption(portOption);
    parser.addOption(gridOption);
    const QCommandLineOption clickOption(QStringLiteral("click"), QStringLiteral("Push button to click after the port is open (repeatable, in order)."), QStringLiteral("NAME"));
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Widget to save instead of the window (whole, also what is scrolled away)."), QStringLiteral("NAME"));
    const QCommandLineOption selectOption(QStringLiteral("select"), QStringLiteral("Combo box item to choose as soon as the box has it (repeatable)."), QStringLiteral("NAME:INDEX"));
    parser.addOption(clickOption);
    parser.addOption(selectOption);
    parser.addOption(grabOption);
    const QCommandLineOption replayOption(QStringLiteral("replay"), QStringLiteral("Recording to load and play from the start."), QStringLiteral("FILE"));
    parser.addOption(replayOption);
    parser.process(app);
    // showHelp() ends the process with status 2 and does not return, so the list has exactly one
    // element below.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString output = parser.positionalArguments().constFirst();

    // Declared before the window so that it is destroyed after it; the directory is removed only
    // once the window is gone.
    QTemporaryDir logDir; // the serial page's log, out of the build tree
    MainWindow window(logDir.path());
    window.show();
    // A missing tab widget skips the option silently. Text that is not a number becomes 0, the
    // first tab.
    if (auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        tabs->setCurrentIndex(parser.value(tabOption).toInt());
    if (parser.isSet(gridOption)) {
        auto *overlay = window.findChild<QWidget *>(QStringLiteral("widgetMapOverlay"));
        // The slider is found by type inside the overlay, not by name. QSlider keeps the value
        // within its range, so a step that is too large lands on the maximum.
        if (auto *slider = overlay ? overlay->findChild<QSlider *>() : nullptr)
            slider->setValue(parser.value(gridOption).toInt());
    }
    if (parser.isSet(portOption)) {
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
        auto *open = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
        if (combo && open) {
            // In a box that is not editable, setCurrentText() would only select an item already
            // listed and ignore any other path.
            combo->setEditable(true);
            combo->setCurrentText(parser.value(portOption));
            open->click();
        }
    }

    const QStringList clicks = parser.values(clickOption);
    // Due 300 ms from here, so a shorter --wait can take the shot before the clicks. The names are
    // looked up when the timer fires, and unknown ones are skipped.
    QTimer::singleShot(300, &window, [&window, clicks] {
        for (const QString &name : clicks) {
            if (auto *button = window.findChild<QPushButton *>(name))
                button->click();
        }
    });
    // Items such as the curve page's tags appear with the data, so each choice waits for its item.
    for (const QString &choice : parser.values(selectOption)) {
        const QString name = choice.section(QLatin1Char(':'), 0, 0);
        // "box:3" gives index 3; without a colon the index is 0.
        const int index = choice.section(QLatin1Char(':'), 1).toInt();
        auto *combo = window.findChild<QComboBox *>(name);
        // Unlike a missing button, a missing box ends the run at once, without a PNG.
        if (!combo) {
            qWarning("no combo box %s", qPrintable(name));
            return 1;
        }
        auto *poll = new QTimer(combo);
        QObject::connect(poll, &QTimer::timeout, combo, [combo, poll, index] {
            // Index 3 needs at least four items. The timer stops after the first success, so a
            // later change of the selection is left alone. If the item does not appear in time,
            // the shot is taken without it.
            if (index < combo->count()) {
                combo->setCurrentIndex(index);
                poll->stop();
            }
        });
        poll->start(100);
    }
    if (parser.isSet(replayOption)) {
        auto *playback = window.findChild<UwbPlaybackController *>();
        auto *bar = window.findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        auto *play = bar ? bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackPlay")) : nullptr;
        QString error;
        // The pointers are tested before loadRecording() runs, so without a controller or button
        // nothing is loaded and the error text stays empty.
        if (!playback || !play || !playback->loadRecording(parser.value(replayOption), &error)) {
            qWarning("cannot replay %s: %s", qPrintable(parser.value(replayOption)), qPrintable(error));
            return 1;
        }
        play->click();
    }

    // Stays 1 if the event loop ends before the shot is taken.
    int rc = 1;
    // The wait counts from here, so time spent loading a recording is not part of it. The lambda
    // uses the locals by reference, which works because exec() runs while they are alive.
    QTimer::singleShot(parser.value(waitOption).toInt(), &window, [&] {
        QWidget *target = parser.isSet(grabOption) ? window.findChild<QWidget *>(parser.value(grabOption)) : &window;
        // An unknown widget name and a failed save both give 1. save() picks the image format from
        // the suffix of the output name.
        rc = target && target->grab().save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
