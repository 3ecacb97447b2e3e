// An MQTT output kept with a user name but not its password, against a real mosquitto broker
// with a password file: the window asks for it once it is shown (never before, never waiting on
// the GUI thread), connects with the answer, and leaves the output out for the run when the
// question is cancelled. The password shows nowhere and is written only where the user asks.

#include "app/mainwindow.h"
#include "output/liveoutputs.h"
#include "output/outputpasswordprompt.h"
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
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using brokertest::Broker;

namespace {

// What the test's question was asked, and answers it with.
struct Question
{
    QStringList asked;          // the addresses, in order
    bool shownWhenAsked = true;
    uwb::PasswordAnswer answer;
};

} // namespace

class TestMainWindowOutputPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void askedOnceShownAndConnects_data();
    void askedOnceShownAndConnects();
    void cancelledLeavesItOutForTheRun();
    void theDialogAsksWithoutEchoAndKeepsWhenTold();
    void theEnvironmentsPasswordIsNotAskedFor();
    void aListAppliedWithoutThePasswordAsksToo();

private:
    void keepOutput(const QString &url);
    QString settingsText() const;
    QString passwordFile() const;
    uwb::OutputPasswordPrompt *promptOf(MainWindow &window, Question *question);
    bool startSubscriber(brokertest::Subscriber &sub);
    void feed(MainWindow &window, int n);

    QTemporaryDir m_config;
    Broker m_broker;
    QString m_url;
};

void TestMainWindowOutputPassword::initTestCase()
{
    // Settings of this run only, not the user's.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qunsetenv("KAVRELO_MQTT_PASSWORD");
    QString error;
    QVERIFY2(m_broker.start(Broker::Password, &error), qPrintable(error));
    m_url = QStringLiteral("mqtt://%1@127.0.0.1:%2/lab").arg(QLatin1String(Broker::kUser)).arg(m_broker.port());
}

void TestMainWindowOutputPassword::init()
{
    keepOutput(m_url);
}

// The list of the last run: the output enabled, its password not kept.
void TestMainWindowOutputPassword::keepOutput(const QString &url)
{
    QSettings settings(QStringLiteral("Kavrelo"), QStringLiteral("kavrelo"));
    uwb::OutputEntry e;
    e.settings.url = url;
    QString error;
    QVERIFY2(uwb::saveOutputEntries(settings, {e}, uwb::outputPasswordFile(settings), &error), qPrintable(error));
}

QString TestMainWindowOutputPassword::settingsText() const
{
    QFile file(m_config.filePath(QStringLiteral("Kavrelo/kavrelo.conf")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TestMainWindowOutputPassword::passwordFile() const
{
    return m_config.filePath(QStringLiteral("Kavrelo/private/output-passwords.json"));
}

uwb::OutputPasswordPrompt *TestMainWindowOutputPassword::promptOf(MainWindow &window, Question *question)
{
    auto *prompt = window.findChild<uwb::OutputPasswordPrompt *>(QStringLiteral("outputPasswordPrompt"));
    if (prompt && question) {
        prompt->setAsk([question](QWidget *parent, const QString &url, std::function<void(const uwb::PasswordAnswer &)> reply) {
            question->asked << url;
            question->shownWhenAsked = question->shownWhenAsked && parent->isVisible();
            reply(question->answer);
        });
    }
    return prompt;
}

bool TestMainWindowOutputPassword::startSubscriber(brokertest::Subscriber &sub)
{
    return sub.start(m_broker.port(), QStringLiteral("lab/#"),
                     {QStringLiteral("-u"), QLatin1String(Broker::kUser), QStringLiteral("-P"), QLatin1String(Broker::kPassword)});
}

void TestMainWindowOutputPassword::feed(MainWindow &window, int n)
{
    for (int i = 0; i < n; ++i)
        hubfeed::live(&window, testsamples::sample(0, 0x00A1, 0x1001, 200 + i));
}

void TestMainWindowOutputPassword::askedOnceShownAndConnects_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("connects");
    QTest::newRow("right password") << QString::fromLatin1(Broker::kPassword) << true;
    QTest::newRow("wrong password") << QStringLiteral("not-the-Pa55") << false;
}

void TestMainWindowOutputPassword::askedOnceShownAndConnects()
{
    QFETCH(QString, password);
    QFETCH(bool, connects);
    brokertest::Subscriber sub;
    QVERIFY(startSubscriber(sub));
    Question question;
    question.answer = {true, password, false};
    MainWindow window(testlogs::directory());
    auto *outputs = window.findChild<uwb::LiveOutputs *>(QStringLiteral("liveOutputs"));
    QVERIFY(promptOf(window, &question));
    // Before the window is shown the output waits, and nothing is asked.
    QCoreApplication::processEvents();
    QVERIFY(question.asked.isEmpty());
    QCOMPARE(outputs->state(0).link, uwb::OutputState::Stopped);
    QCOMPARE(outputs->state(0).message, QStringLiteral("等待输入密码"));

    window.show();
    QTRY_COMPARE(question.asked, QStringList{m_url});
    QVERIFY(question.shownWhenAsked);
    auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
    if (connects) {
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("1/1 已连接")), 15000);
        feed(window, 20);
        QTRY_COMPARE_WITH_TIMEOUT(sub.lines().filter(QStringLiteral("lab/0x00A1/ranging ")).size(), 20, 15000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(outputs->state(0).message.contains(QLatin1String("check the user name and the password")),
                                 15000);
        QVERIFY(label->text().contains(QStringLiteral("0/1 已连接")));
    }
    QCOMPARE(question.asked.size(), 1); // asked once, not again at each attempt
    QVERIFY(!window.statusBar()->currentMessage().contains(password));
    QVERIFY(!outputs->state(0).message.contains(password));
    QVERIFY(!label->text().contains(password));
    // Not asked to keep it: it is in no file.
    QVERIFY(!settingsText().contains(password));
    QVERIFY(!QFile::exists(passwordFile()));
}

void TestMainWindowOutputPassword::cancelledLeavesItOutForTheRun()
{
    Question question;
    question.answer.given = false;
    MainWindow window(testlogs::directory());
    auto *outputs = window.findChild<uwb::LiveOutputs *>(QStringLiteral("liveOutputs"));
    QVERIFY(promptOf(window, &question));
    window.show();
    QTRY_COMPARE(question.asked.size(), 1);
    QTRY_COMPARE(outputs->state(0).message, QStringLiteral("未输入密码, 本次不连接"));
    QVERIFY(window.statusBar()->currentMessage().contains(QStringLiteral("未输入密码")));
    QVERIFY(window.statusBar()->currentMessage().contains(m_url));
    auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
    QTRY_VERIFY(label->text().contains(QStringLiteral("0/1 已连接")));
    QVERIFY(label->text().contains(QStringLiteral("1 个未输入密码")));
    // Samples go on to the pages; the output takes none and is not asked about again.
    feed(window, 10);
    QCoreApplication::processEvents();
    QCOMPARE(outputs->state(0).sent, quint64(0));
    QCOMPARE(question.asked.size(), 1);
    // It stays enabled in the list for the next run, which asks again.
    QVERIFY(outputs->entries().at(0).enabled);
    MainWindow next(testlogs::directory());
    Question again;
    again.answer.given = false;
    QVERIFY(promptOf(next, &again));
    next.show();
    QTRY_COMPARE(again.asked.size(), 1);
}

void TestMainWindowOutputPassword::theDialogAsksWithoutEchoAndKeepsWhenTold()
{
    brokertest::Subscriber sub;
    QVERIFY(startSubscriber(sub));
    MainWindow window(testlogs::directory());
    QVERIFY(promptOf(window, nullptr)); // the window's own dialog
    window.show();
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("outputPasswordDialog"))) && dialog->isVisible());
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("labelOutputPasswordUrl"))->text().contains(m_url));
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditOutputPasswordAsked"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, QLatin1String(Broker::kPassword));
    dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxKeepPasswordAsked"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputPasswordOk")), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("outputPasswordDialog")));

    auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("1/1 已连接")), 15000);
    feed(window, 5);
    QTRY_COMPARE_WITH_TIMEOUT(sub.lines().filter(QStringLiteral("lab/0x00A1/ranging ")).size(), 5, 15000);
    // Kept as asked: in the private file alone, which the next run connects with unasked.
    QVERIFY(!settingsText().contains(QLatin1String(Broker::kPassword)));
    struct stat st {};
    QVERIFY2(::stat(QFile::encodeName(passwordFile()).constData(), &st) == 0, qPrintable(passwordFile()));
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    Question none;
    MainWindow next(testlogs::directory());
    QVERIFY(promptOf(next, &none));
    next.show();
    QTRY_VERIFY_WITH_TIMEOUT(next.findChild<QLabel *>(QStringLiteral("labelOutputs"))->text().contains(QStringLiteral("1/1 已连接")),
                             15000);
    QVERIFY(none.asked.isEmpty());
    QFile::remove(passwordFile());
}

void TestMainWindowOutputPassword::theEnvironmentsPasswordIsNotAskedFor()
{
    qputenv("KAVRELO_MQTT_PASSWORD", Broker::kPassword);
    Question question;
    MainWindow window(testlogs::directory());
    QVERIFY(promptOf(window, &question));
    window.show();
    auto *label = window.findChild<QLabel *>(QStringLiteral("labelOutputs"));
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("1/1 已连接")), 15000);
    QVERIFY(question.asked.isEmpty());
    qunsetenv("KAVRELO_MQTT_PASSWORD");
    // The environment's password is the run's, never the list's: applied and saved, it is in
    // no file.
    window.findChild<QAction *>(QStringLiteral("actionOutputs"))->trigger();
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("outputsDialog"));
    QTRY_VERIFY(dialog && dialog->isVisible());
    dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxKeepPassword"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputsOk")), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(question.asked.isEmpty());
    QVERIFY(!settingsText().contains(QLatin1String(Broker::kPassword)));
    QVERIFY(!QFile::exists(passwordFile()));
}

void TestMainWindowOutputPassword::aListAppliedWithoutThePasswordAsksToo()
{
    keepOutput(QStringLiteral("udp://127.0.0.1:9"));
    Question question;
    question.answer = {true, QString::fromLatin1(Broker::kPassword), false};
    MainWindow window(testlogs::directory());
    QVERIFY(promptOf(window, &question));
    window.show();
    QCoreApplication::processEvents(); // the turn in which a waiting output would be asked for
    QVERIFY(question.asked.isEmpty());
    // The user name typed in 工具 → "数据输出…", the password field left empty.
    window.findChild<QAction *>(QStringLiteral("actionOutputs"))->trigger();
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("outputsDialog"));
    QTRY_VERIFY(dialog && dialog->isVisible());
    auto *urlEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditOutputUrl"));
    urlEdit->selectAll();
    QTest::keyClicks(urlEdit, m_url);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOutputsOk")), Qt::LeftButton);
    QTRY_COMPARE(question.asked, QStringList{m_url});
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QLabel *>(QStringLiteral("labelOutputs"))->text().contains(QStringLiteral("1/1 已连接")),
                             15000);
}

QTEST_MAIN(TestMainWindowOutputPassword)
#include "tst_mainwindowoutputpassword.moc"
