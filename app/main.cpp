#include "app/appicon.h"
#include "app/mainwindow.h"

#include "kavreloversion.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(uwb::kKavreloVersion));
    // The task bar finds the icon on the windows and, on Wayland, the menu entry by its name.
    QApplication::setWindowIcon(kavreloIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrelo"));
    MainWindow window;
    window.show();
    return app.exec();
}
