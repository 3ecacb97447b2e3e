#include "app/commandline.h"
#include "app/mainwindow.h"
#include "cli/signalpipe.h"

#include "kavreloversion.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before QApplication, which needs a display: --help and --version work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const app::StartRequest request = app::parseStartArguments(arguments);
    if (request.action != app::StartAction::RunWindow)
        return app::answerStartRequest(request, QString::fromLatin1(uwb::kKavreloVersion));

    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(uwb::kKavreloVersion));
    // On Wayland the task bar finds the menu entry by this name; the windows' icon is set by the
    // window once it is up.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrelo"));
    // The first page is shown as soon as it is ready; the others are built right after.
    MainWindow window(QString(), MainWindow::PageBuild::AfterFirstShow);
    // SIGTERM and SIGINT end the program as closing the window does: a recording running then
    // keeps every sample received.
    uwb::cli::SignalPipe signalPipe;
    signalPipe.install();
    QObject::connect(&signalPipe, &uwb::cli::SignalPipe::interrupted, &window, &QWidget::close);
    window.show();
    window.openPorts(request.ports);
    return application.exec();
}
