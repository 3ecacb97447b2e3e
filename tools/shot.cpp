// Shows the main window, optionally switches to a tab and waits, then saves a PNG of it.
// Usage: kavrelo-shot OUTPUT.png [--tab N] [--wait MS] [--port PATH] [--replay FILE]
#include "app/mainwindow.h"
#include "playback/uwbplaybackcontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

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
    parser.addOption(tabOption);
    parser.addOption(waitOption);
    parser.addOption(portOption);
    const QCommandLineOption replayOption(QStringLiteral("replay"), QStringLiteral("Recording to load and play from the start."), QStringLiteral("FILE"));
    parser.addOption(replayOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString output = parser.positionalArguments().constFirst();

    MainWindow window;
    window.show();
    if (auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        tabs->setCurrentIndex(parser.value(tabOption).toInt());
    if (parser.isSet(portOption)) {
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
        auto *open = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
        if (combo && open) {
            combo->setEditable(true);
            combo->setCurrentText(parser.value(portOption));
            open->click();
        }
    }

    if (parser.isSet(replayOption)) {
        auto *playback = window.findChild<UwbPlaybackController *>();
        auto *bar = window.findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        auto *play = bar ? bar->findChild<QPushButton *>(QStringLiteral("pushButtonPlaybackPlay")) : nullptr;
        QString error;
        if (!playback || !play || !playback->loadRecording(parser.value(replayOption), &error)) {
            qWarning("cannot replay %s: %s", qPrintable(parser.value(replayOption)), qPrintable(error));
            return 1;
        }
        play->click();
    }

    int rc = 1;
    QTimer::singleShot(parser.value(waitOption).toInt(), &window, [&] {
        rc = window.grab().save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
