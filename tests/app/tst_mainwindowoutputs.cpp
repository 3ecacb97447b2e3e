// 工具 → "数据输出…" in the real window, against a real mosquitto broker: an output added in the
// dialog takes the hub's live samples, its state shows in the status bar, and the list (never the
// password, unless the user asks, and then in a file only they can read) is there the next run.

#include "app/mainwindow.h"
#include "../support/hubfeed.h"
#include "../support/mosquittobroker.h"
#include "../support/rangingsamples.h"
#include "../support/testlogdirectory.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using brokertest::Broker;

class TestMainWindowOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Settings of this run only, not the user's.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void outputFromTheDialogReachesTheBrokerAndIsKept()
    {
        Broker broker;
        QString error;
        QVERIFY2(broker.start(Broker::Password, &error), qPrintable(error));
        brokertest::Subscriber sub;
        QVERIFY(sub.start(broker.port(), QStringLiteral("lab/#"),
                          {QStringLiteral("-u"), QLatin1String(Broker::kUser), QStringLiteral("-P"),
                           QLatin1String(Broker::kPassword)}));
        const QString url = QStringLiteral("mqtt://lab@127.0.0.1:%1/lab").arg(broker.port());
        {
            MainWindow window(testlogs::directory());
            window.show();
            auto *action = window.findChild<QAction *>(QStringLiteral("actionOutputs"));
            QVERIFY(action);
            QCOMPARE(action->text(), QStringLiteral("数据输出…"));
            action->trigger();
            auto *dialog = window.findChild<QDialog *>(QStringLiteral("outputsDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());

            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAddOutput")), Qt::LeftButton);
            auto *urlEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditOutputUrl"));
            urlEdit->selectAll();
            QTest::keyClicks(urlEdit, QStringLiteral("mqtt://lab:pw@127.0.0.1/lab"));
            // A password in the address is refused where it is typed.
            QTRY_VERIFY(dialog->findChild<QLabel *>(QStringLiteral("labelOutputError"))->text().contains(
                QLatin1String("KAVRELO_MQTT_PASSWORD")));
            urlEdit->selectAll();
            QTest::keyClicks(urlEdit, url);
            QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("labelOutputError"))->text().isEmpty());
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditOutputPassword"));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QTest::keyClicks(password, QLatin1String(Broker::kPassword));
            dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxKeepPassword"))->setChecked(true);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputsOk")), Qt::LeftButton);
            QTRY_VERIFY(!dialog->isVisible());

            auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
            QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("1/1 已连接")), 15000);
            for (int i = 0; i < 30; ++i)
                hubfeed::live(&window, testsamples::sample(0, 0x00A1, 0x1001, 200 + i));
            // A bad CRC is not a recorded sample, and not an output's either.
            uwb::RangingSample bad = testsamples::sample(0, 0x00A1, 0x1001, 999);
            bad.crcOk = false;
            hubfeed::live(&window, bad);
            QTRY_COMPARE_WITH_TIMEOUT(sub.lines().filter(QStringLiteral("lab/0x00A1/ranging ")).size(), 30, 15000);
            QVERIFY(sub.lines().filter(QStringLiteral("\"distance_cm\":999")).isEmpty());
            QTRY_VERIFY(label->text().contains(QStringLiteral("已发送 30")));
            QVERIFY(!window.statusBar()->currentMessage().contains(QLatin1String(Broker::kPassword)));
        }
        // Closing the window signs the output off.
        QTRY_VERIFY(sub.lines().contains(QStringLiteral("lab/0x00A1/status offline")));

        // The settings hold the list and no password; the kept password is in a private file.
        QFile settings(m_config.filePath(QStringLiteral("Kavrelo/kavrelo.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        QVERIFY(text.contains(url.toUtf8()));
        QVERIFY(!text.contains(Broker::kPassword));
        const QString passwords = m_config.filePath(QStringLiteral("Kavrelo/private/output-passwords.json"));
        struct stat st {};
        QVERIFY2(::stat(QFile::encodeName(passwords).constData(), &st) == 0, qPrintable(passwords));
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QVERIFY(::stat(QFile::encodeName(QFileInfo(passwords).absolutePath()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        // The next run connects by itself with what was kept.
        MainWindow again(testlogs::directory());
        auto *label = again.findChild<QLabel *>(QStringLiteral("labelOutputs"));
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("1/1 已连接")), 15000);

        // Unchecking "keep" and applying removes the password from the disk.
        again.findChild<QAction *>(QStringLiteral("actionOutputs"))->trigger();
        auto *dialog = again.findChild<QDialog *>(QStringLiteral("outputsDialog"));
        QTRY_VERIFY(dialog->isVisible());
        dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxKeepPassword"))->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputsOk")), Qt::LeftButton);
        QTRY_VERIFY(!QFile::exists(passwords));
    }

    void unreachableOutputShowsWhyAndDisabledOnesRest()
    {
        MainWindow window(testlogs::directory());
        window.show();
        window.findChild<QAction *>(QStringLiteral("actionOutputs"))->trigger();
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("outputsDialog"));
        QTRY_VERIFY(dialog->isVisible());
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableOutputs"));
        // Whatever the last test left: remove every row first.
        while (table->rowCount() > 0)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonRemoveOutput")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAddOutput")), Qt::LeftButton);
        auto *urlEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditOutputUrl"));
        urlEdit->selectAll();
        QTest::keyClicks(urlEdit, QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(brokertest::freeLoopbackPort()));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAddOutput")), Qt::LeftButton);
        urlEdit->selectAll();
        QTest::keyClicks(urlEdit, QStringLiteral("udp://127.0.0.1:9"));
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputsOk")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());

        auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("0/1 已连接")), 15000);
        window.findChild<QAction *>(QStringLiteral("actionOutputs"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(table->item(0, 3)->text().contains(QLatin1String("Connection refused")), 15000);
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("未启用"));
        // Samples go on to the pages meanwhile: the output only queues them.
        for (int i = 0; i < 100; ++i)
            hubfeed::live(&window, testsamples::sample(0, 0x00A1, 0x1001, 200 + i));
        QTRY_VERIFY(table->item(0, 3)->text().contains(QStringLiteral("重连中")));
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestMainWindowOutputs)
#include "tst_mainwindowoutputs.moc"
