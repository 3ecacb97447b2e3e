// kavrelo-cli's command line: what each command accepts and refuses, the help each command
// gives, and the ports listing as a person and as a script read it.

#include "cli/cliargs.h"
#include "cli/clicommands.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using uwb::cli::CliRequest;
using uwb::cli::Command;

Q_DECLARE_METATYPE(uwb::cli::Command)

namespace {

struct Captured
{
    QBuffer out;
    QBuffer err;
    Captured()
    {
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
    }
};

int run(Captured &c, const QStringList &arguments, bool terminal = false)
{
    const uwb::cli::CliOutput io{c.out, c.err, terminal, terminal};
    return uwb::cli::runCli(arguments, io);
}

} // namespace

class TestCliArgs : public QObject
{
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // a part of the message; empty: accepted
        QTest::addColumn<Command>("command");

        QTest::newRow("read to stdout") << QStringList{"read", "--port", "/dev/ttyUSB0", "--out", "-"} << QString()
                                        << Command::Read;
        QTest::newRow("apply from stdin") << QStringList{"apply", "--port=/dev/ttyUSB0", "-"} << QString()
                                          << Command::Apply;
        QTest::newRow("stats from stdin") << QStringList{"stats", "-", "--json"} << QString() << Command::Stats;
        QTest::newRow("record all options")
            << QStringList{"record", "--port", "p", "--out", "-", "--seconds", "0.5", "--force", "--quiet"}
            << QString() << Command::Record;
        QTest::newRow("ports json") << QStringList{"ports", "--json"} << QString() << Command::Ports;
        QTest::newRow("operand after --") << QStringList{"stats", "--", "--odd-name.csv"} << QString()
                                          << Command::Stats;
        QTest::newRow("unknown command") << QStringList{"frob"} << "unknown command: frob" << Command::None;
        QTest::newRow("option of another command") << QStringList{"ports", "--force"} << "ports takes no option --force"
                                                   << Command::Ports;
        QTest::newRow("flag with a value") << QStringList{"record", "--port", "p", "--out", "f", "--quiet=yes"}
                                           << "--quiet takes no value" << Command::Record;
        QTest::newRow("missing value") << QStringList{"read", "--port"} << "--port needs a value" << Command::Read;
        QTest::newRow("bad number") << QStringList{"record", "--port", "p", "--out", "f", "--seconds", "-1"}
                                    << "invalid value for --seconds: -1" << Command::Record;
        QTest::newRow("missing port") << QStringList{"apply", "f.json"} << "apply needs --port PATH" << Command::Apply;
        QTest::newRow("missing out") << QStringList{"record", "--port", "p"} << "record needs --out FILE"
                                     << Command::Record;
        QTest::newRow("missing file") << QStringList{"stats"} << "stats needs a FILE" << Command::Stats;
        QTest::newRow("two files") << QStringList{"stats", "a", "b"} << "unexpected argument: b" << Command::Stats;
        QTest::newRow("stream without an output") << QStringList{"stream", "--port", "p"} << "stream needs --to URL"
                                                  << Command::Stream;
        QTest::newRow("stream, QoS 2") << QStringList{"stream", "--port", "p", "--to", "mqtt://h/l", "--qos", "2"}
                                       << "invalid value for --qos: 2" << Command::Stream;
        QTest::newRow("read, two ports") << QStringList{"read", "--port", "a", "--port", "b"}
                                         << "read takes one --port" << Command::Read;
        QTest::newRow("record to an output") << QStringList{"record", "--port", "p", "--out", "f", "--to", "udp://h:1"}
                                             << QString() << Command::Record;
    }

    void streamTakesEveryPortAndOutput()
    {
        const CliRequest r = uwb::cli::parseCliArguments({"stream", "--port", "/dev/ttyACM0", "--to", "mqtt://h/lab",
                                                          "--port", "/dev/ttyACM1", "--to=udp://h:9870", "--qos", "1",
                                                          "--cafile", "ca.pem", "--seconds", "5"});
        QCOMPARE(r.error, QString());
        QCOMPARE(r.ports, (QStringList{"/dev/ttyACM0", "/dev/ttyACM1"}));
        QCOMPARE(r.port, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(r.to, (QStringList{"mqtt://h/lab", "udp://h:9870"}));
        QCOMPARE(r.qos, 1);
        QCOMPARE(r.caFile, QStringLiteral("ca.pem"));
        QCOMPARE(r.seconds, 5.0);
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(Command, command);
        const CliRequest r = uwb::cli::parseCliArguments(arguments);
        QCOMPARE(r.command, command);
        if (error.isEmpty())
            QCOMPARE(r.error, QString());
        else
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    void dashAndFlagsReachTheRequest()
    {
        const CliRequest r = uwb::cli::parseCliArguments(
            {"record", "--port", "/dev/ttyACM0", "--baud", "115200", "--out", "-", "--force", "--quiet"});
        QCOMPARE(r.out, uwb::cli::standardStreamName());
        QCOMPARE(r.baud, 115200);
        QVERIFY(r.force);
        QVERIFY(r.quiet);
        QCOMPARE(uwb::cli::parseCliArguments({"apply", "--port", "p", "-"}).file, QStringLiteral("-"));
    }

    // Every command's help, asked either way, and even after a wrong option: its own usage line,
    // each of its options and an example, on standard output with exit code 0.
    void commandHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");
        for (const QString &name : uwb::cli::commandNames()) {
            QTest::addRow("%s --help", qPrintable(name)) << QStringList{name, "--help"} << name;
            QTest::addRow("help %s", qPrintable(name)) << QStringList{"help", name} << name;
            QTest::addRow("%s --bogus -h", qPrintable(name)) << QStringList{name, "--bogus", "-h"} << name;
        }
    }

    void commandHelp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        Captured c;
        QCOMPARE(run(c, arguments), 0);
        const QString help = QString::fromUtf8(c.out.data());
        QVERIFY2(help.startsWith(QStringLiteral("usage: kavrelo-cli %1").arg(command)), qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("\nExample:\n  kavrelo-cli %1").arg(command)));
        const CliRequest r = uwb::cli::parseCliArguments({command, "--help"});
        for (const QString &option : uwb::cli::commandOptionNames(r.command))
            QVERIFY2(help.contains(QStringLiteral("\n  %1").arg(option)), qPrintable(option));
        QVERIFY(!help.contains(QStringLiteral("Commands")));
        QCOMPARE(c.err.data(), QByteArray());
    }

    void usageErrorShowsTheCommandsSynopsis()
    {
        Captured c;
        QCOMPARE(run(c, {"record", "--port", "p"}), 1);
        const QString err = QString::fromUtf8(c.err.data());
        QVERIFY(err.startsWith(QStringLiteral("kavrelo-cli: record needs --out FILE\nusage: kavrelo-cli record ")));
        QVERIFY(err.contains(QStringLiteral("kavrelo-cli record --help")));
        QVERIFY(!err.contains(QStringLiteral("kavrelo-cli stats")));
        QCOMPARE(c.out.data(), QByteArray());
    }

    void globalHelpNamesEveryCommand()
    {
        Captured c;
        QCOMPARE(run(c, {"--help"}), 0);
        const QString help = QString::fromUtf8(c.out.data());
        for (const QString &name : uwb::cli::commandNames())
            QVERIFY2(help.contains(QStringLiteral("\n  %1 ").arg(name)), qPrintable(name));
        QVERIFY(help.contains(QStringLiteral("COMMAND --help")));
    }

    // A person at a terminal gets a header; a script gets bare lines or JSON.
    void portsListing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << QStringList{"ports"} << true;
        QTest::newRow("pipe") << QStringList{"ports"} << false;
        QTest::newRow("json at a terminal") << QStringList{"ports", "--json"} << true;
    }

    void portsListing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, terminal);
        Captured c;
        QCOMPARE(run(c, arguments, terminal), 0);
        const QByteArray out = c.out.data();
        if (arguments.contains(QStringLiteral("--json"))) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(doc.isArray());
            for (const QJsonValue &port : doc.array())
                QVERIFY(port.toObject().value(QStringLiteral("path")).toString().startsWith(QLatin1Char('/')));
            return;
        }
        const bool header = out.startsWith("PATH\tDESCRIPTION\tMANUFACTURER\tSERIAL\tVID:PID\n");
        QCOMPARE(header, terminal);
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty() && !line.startsWith("PATH\t"))
                QCOMPARE(line.count('\t'), 4);
        }
    }

    // Completion is made from the same rows as the parser.
    void optionNamesMatchTheParser()
    {
        for (const QString &name : uwb::cli::commandNames()) {
            const Command command = uwb::cli::parseCliArguments({name, "--help"}).command;
            for (const QString &option : uwb::cli::commandOptionNames(command)) {
                if (option == QLatin1String("--help"))
                    continue;
                QStringList arguments{name, option};
                if (uwb::cli::optionTakesValue(option))
                    arguments.append(QStringLiteral("1"));
                const QString error = uwb::cli::parseCliArguments(arguments).error;
                QVERIFY2(!error.contains(QStringLiteral("takes no option")), qPrintable(error));
            }
        }
        QVERIFY(uwb::cli::optionTakesPath(QStringLiteral("--out")));
        QVERIFY(!uwb::cli::optionTakesPath(QStringLiteral("--seconds")));
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
