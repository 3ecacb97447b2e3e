// The program's command line: our two options, Qt's GUI options let through, everything else
// refused with the usage line.

#include "app/commandline.h"

#include <QTest>

using app::StartAction;

// QTest::addColumn and QFETCH move values through QMetaType, so the enum is declared here to be
// usable as a table column.
Q_DECLARE_METATYPE(app::StartAction)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void actions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<StartAction>("action");
        QTest::addColumn<QString>("error");

        const auto run = StartAction::RunWindow;
        const auto bad = StartAction::UsageError;
        QTest::newRow("none") << QStringList{} << run << QString();
        QTest::newRow("--help") << QStringList{"--help"} << StartAction::ShowHelp << QString();
        QTest::newRow("-h") << QStringList{"-h"} << StartAction::ShowHelp << QString();
        QTest::newRow("--version") << QStringList{"--version"} << StartAction::ShowVersion << QString();
        QTest::newRow("-v") << QStringList{"-v"} << StartAction::ShowVersion << QString();
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << StartAction::ShowHelp
                                                << QString();
        QTest::newRow("Qt value option") << QStringList{"-platform", "offscreen"} << run << QString();
        QTest::newRow("Qt value option, two dashes") << QStringList{"--style", "fusion"} << run << QString();
        QTest::newRow("Qt value option, attached") << QStringList{"-style=fusion", "-reverse"} << run << QString();
        QTest::newRow("Qt option's value is not ours") << QStringList{"-qwindowtitle", "--help"} << run << QString();
        QTest::newRow("Qt option before ours") << QStringList{"-platform", "xcb", "--version"}
                                               << StartAction::ShowVersion << QString();
        QTest::newRow("unknown long") << QStringList{"--device", "/dev/ttyUSB0"} << bad
                                      << QStringLiteral("unknown option '--device'");
        QTest::newRow("--port without a path") << QStringList{"--port"} << bad
                                               << QStringLiteral("option '--port' needs a value");
        QTest::newRow("--port= without a path") << QStringList{"--port="} << bad
                                                << QStringLiteral("option '--port' needs a value");
        QTest::newRow("unknown short") << QStringList{"-x"} << bad << QStringLiteral("unknown option '-x'");
        QTest::newRow("unknown beside --help") << QStringList{"--help", "--bogus"} << bad
                                               << QStringLiteral("unknown option '--bogus'");
        QTest::newRow("flag given a value") << QStringList{"-reverse=1"} << bad
                                            << QStringLiteral("unknown option '-reverse=1'");
        QTest::newRow("value missing") << QStringList{"-platform"} << bad
                                       << QStringLiteral("option '-platform' needs a value");
        QTest::newRow("file name") << QStringList{"recording.csv"} << bad
                                   << QStringLiteral("unexpected argument 'recording.csv'");
        QTest::newRow("lone dash") << QStringList{"-"} << bad << QStringLiteral("unexpected argument '-'");
    }

    void actions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(StartAction, action);
        QFETCH(QString, error);
        // The first element takes the place of argv[0], so the rows list only what a user types
        // after the program name.
        const app::StartRequest request = app::parseStartArguments(QStringList{QStringLiteral("kavrelo")} + arguments);
        QCOMPARE(request.action, action);
        QCOMPARE(request.error, error);
    }

    void portsInOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("ports");
        QTest::newRow("none") << QStringList{"-platform", "offscreen"} << QStringList{};
        QTest::newRow("two") << QStringList{"--port", "/dev/ttyUSB0", "--port=/dev/ttyACM1"}
                             << QStringList{"/dev/ttyUSB0", "/dev/ttyACM1"};
        QTest::newRow("beside Qt's") << QStringList{"-style", "fusion", "--port", "/dev/pts/4"}
                                     << QStringList{"/dev/pts/4"};
    }

    void portsInOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, ports);
        const app::StartRequest request = app::parseStartArguments(QStringList{QStringLiteral("kavrelo")} + arguments);
        QCOMPARE(request.action, StartAction::RunWindow);
        QCOMPARE(request.ports, ports);
    }

    void helpNamesEveryOption()
    {
        const QString help = app::helpText();
        QVERIFY(help.startsWith(app::usageLine()));
        for (const char *option : {"-h, --help", "-v, --version", "--port PATH", "-platform"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        QCOMPARE(app::versionText(QStringLiteral("2.0.1")), QStringLiteral("kavrelo 2.0.1\n"));
    }
};

// Parsing and text building need no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
