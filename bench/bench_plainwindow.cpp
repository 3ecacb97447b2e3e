// The reference for start-up: a Qt window with one label, built with the program's flags and
// shown at the program's window size.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kavrelo"));
    window.setCentralWidget(new QLabel(QStringLiteral("Kavrelo"), &window));
    window.resize(1400, 700);
    window.show();
    return app.exec();
}
