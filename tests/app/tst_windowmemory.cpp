// What the window remembers between runs, in a settings folder of the test's own: the port and
// baud rate last opened. And the Quit entry of the first menu.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "tools/simpty.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestWindowMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_settings.path());
    }

    void portAndBaudComeBack()
    {
        sim::PtyMaster pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        {
            MainWindow window(testlogs::directory());
            auto *port = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
            auto *baud = window.findChild<QComboBox *>(QStringLiteral("comboBoxBaudRate"));
            auto *open = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
            auto *status = window.findChild<QLabel *>(QStringLiteral("labelSerialStatus"));
            QVERIFY(port && baud && open && status);
            QCOMPARE(baud->currentText(), QStringLiteral("460800")); // nothing remembered yet
            port->setEditText(pty.slavePath());
            baud->setCurrentText(QStringLiteral("115200"));
            open->click();
            QTRY_COMPARE(status->text(), QStringLiteral("Serial: opened"));
        }
        MainWindow again(testlogs::directory());
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"))->currentText(), pty.slavePath());
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("comboBoxBaudRate"))->currentText(),
                 QStringLiteral("115200"));
    }

    void quitIsInTheFirstMenu()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QAction *> menus = window.menuBar()->actions();
        QVERIFY(!menus.isEmpty() && menus.first()->menu());
        QAction *quit = menus.first()->menu()->actions().last();
        QCOMPARE(quit->objectName(), QStringLiteral("actionQuit"));
        QCOMPARE(quit->text(), QStringLiteral("退出"));
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The page entries keep their own shortcuts.
        for (QAction *action : menus.first()->menu()->actions()) {
            if (action != quit && !action->isSeparator())
                QVERIFY(action->shortcut() != quit->shortcut());
        }
        window.activateWindow();
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
