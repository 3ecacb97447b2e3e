// kavrelo-cli against the real module simulator on its pseudo-terminal: read, a clone of one
// module onto another, and every exit code of the configuration commands.

#include "clitestsupport.h"
#include "../support/simprocess.h"

#include "cli/modulefront.h"
#include "link/configkeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using clitest::CliRun;
using clitest::runCli;
using simtest::Simulator;

namespace {

// Module B is given this key before the clone and must still have it afterwards. The other key is
// only ever written into the file and must not reach B.
const QString kKeyB = QStringLiteral("5A17C0DE9B3E4F21D6A87C0351E2B94F");
const QString kForeignKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");

// The module's whole configuration as the link reads it, the STS key included.
QVariantMap readDirect(const QString &port)
{
    uwb::cli::ModuleFront link;
    QString message;
    if (!link.open(port, uwb::kDefaultBaud, &message)) {
        qWarning("direct open failed: %s", qPrintable(message));
        return {};
    }
    const uwb::ModuleClient::ReadResult read = link.readConfig();
    if (read.outcome != uwb::ModuleClient::Outcome::Ok)
        qWarning("direct read failed: %s", qPrintable(read.message));
    return read.map;
}

// The key laid over the module's own configuration and applied as the window applies.
bool setKeyDirect(const QString &port, const QString &key)
{
    uwb::cli::ModuleFront link;
    QString message;
    if (!link.open(port, uwb::kDefaultBaud, &message)
        || link.readConfig().outcome != uwb::ModuleClient::Outcome::Ok)
        return false;
    bool keyTaken = false;
    const auto answered = [&keyTaken](const uwb::ModuleClient::PacketAnswer &a) {
        keyTaken = keyTaken || (a.command == 0x08 && a.outcome == uwb::ModuleClient::Outcome::Ok);
    };
    return link.applyConfig({{uwb::key::nStsKeyHex, key}}, answered, &message) == uwb::ModuleClient::Outcome::Ok
        && keyTaken;
}

QJsonObject documentOf(const QByteArray &bytes)
{
    // Bytes that are not JSON, or whose root is not an object, give an empty object. exitCodes()
    // uses this to tell a broken file from a set of changes.
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray withoutExportTime(QJsonObject o)
{
    // The export time differs from one read to the next and would spoil a comparison of two
    // documents. The object is a copy, so the caller's keeps its entry, and QJsonObject holds its
    // keys sorted, which makes the bytes comparable.
    o.remove(QStringLiteral("_exportedAt"));
    return QJsonDocument(o).toJson();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as failure. The file is closed when `f` goes out of scope, so the
    // program started next finds it complete.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which documentOf() turns into an empty object.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCliSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps Qt Test from running the other tests, so a missing
        // setting is reported once and by name.
        if (clitest::cliProgram().isEmpty() || simtest::simulatorProgram().isEmpty())
            QFAIL("KAVRELO_CLI and KAVRELO_SIM must name the programs (ctest sets them)");
    }

    void readWritesTheExportDocument()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "20", "--seed", "5"}));
        const CliRun run = runCli({"read", "--port", sim.path()});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject doc = documentOf(run.out);
        // The exact count makes a field that is added or dropped fail the test, even one that is
        // not checked by name.
        QCOMPARE(doc.size(), 46);
        QVERIFY(!doc.contains(uwb::key::nStsKeyHex));
        QCOMPARE(doc.value(QStringLiteral("_schema")).toString(), QStringLiteral("uwb_config_page_v1"));
        QCOMPARE(doc.keys(), [&] { QStringList k = doc.keys(); k.sort(); return k; }());
        // The module's key appears nowhere in what the program prints.
        const QString key = readDirect(sim.path()).value(uwb::key::nStsKeyHex).toString();
        // Must come first: every text contains the empty string, so with an empty key the two
        // searches below would say nothing about a leak.
        QVERIFY(!key.isEmpty());
        // Both sides are put in upper case so that the key is found however its hex digits are
        // written.
        QVERIFY(!run.out.toUpper().contains(key.toLatin1().toUpper()));
        QVERIFY(!run.err.toUpper().contains(key.toLatin1().toUpper()));
        QCOMPARE(doc.value(uwb::key::respMacAddr).toInt(), 0x1001);
    }

    void cloneCopiesTheValuesAndKeepsTheKey()
    {
        QTemporaryDir dir;
        Simulator a;
        Simulator b;
        QVERIFY(a.start({"--rate", "10", "--seed", "6", "--mac", "0x1001"}));
        QVERIFY(b.start({"--rate", "10", "--seed", "7", "--mac", "0x1002"}));
        QVERIFY(setKeyDirect(b.path(), kKeyB));

        // Module A gets values of its own first, so that the clone has something to copy.
        const QString setup = dir.filePath(QStringLiteral("setup.json"));
        CliRun run = runCli({"read", "--port", a.path(), "--out", setup});
        QCOMPARE(run.exitCode, 0);
        QJsonObject o = documentOf(readFile(setup));
        o.insert(uwb::key::txPower, 41);
        o.insert(uwb::key::filterCoeffX1000, 321);
        o.insert(uwb::key::rangingTimeInterval, 33);
        o.insert(uwb::key::nStsIvHex, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        QVERIFY(writeFile(setup, QJsonDocument(o).toJson()));
        run = runCli({"apply", "--port", a.path(), setup});
        QCOMPARE(run.exitCode, 0);

        const QString clone = dir.filePath(QStringLiteral("a.json"));
        run = runCli({"read", "--port", a.path(), "--out", clone});
        QCOMPARE(run.exitCode, 0);
        const QByteArray fromA = readFile(clone);
        // A file carrying a key: the target keeps its own all the same.
        QJsonObject withKey = documentOf(fromA);
        withKey.insert(uwb::key::nStsKeyHex, kForeignKey);
        withKey.insert(uwb::key::euiHex, QStringLiteral("0000000000000001"));
        QVERIFY(writeFile(clone, QJsonDocument(withKey).toJson()));

        run = runCli({"apply", "--port", b.path(), clone});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = clitest::lines(run.out);
        QCOMPARE(lines, (QStringList{"0x04 SET_MAC_ADDR: ok", "0x05 SET_TARGET_LIST: ok", "0x06 SET_RANGING_PARAM: ok",
                                     "0x07 SET_AOA_LUT: ok", "0x0C SET_ELE_LUT: ok", "0x08 SET_STS_KEY_IV: ok",
                                     "0x0D SET_STS_PARAM: ok", "0x0A SET_FILTER_COEFF: ok",
                                     "0x0E SET_ANTENNA_PARAM: ok", "readback ok"}));

        run = runCli({"read", "--port", b.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(withoutExportTime(documentOf(run.out)), withoutExportTime(documentOf(fromA)));
        const QVariantMap bNow = readDirect(b.path());
        QCOMPARE(bNow.value(uwb::key::nStsKeyHex).toString(), kKeyB);
        QCOMPARE(bNow.value(uwb::key::txPower).toInt(), 41);
        QVERIFY(bNow.value(uwb::key::euiHex).toString() != QLatin1String("0000000000000001"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("simArguments"); // empty: no simulator
        QTest::addColumn<QString>("command");          // read or apply
        QTest::addColumn<QByteArray>("file");          // for apply; empty: the module's own read
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");         // stdout's last line, or a part of stderr

        const QByteArray fine;
        QTest::newRow("read ok") << QStringList{} << "read" << fine << 0 << "";
        QTest::newRow("GET_CONFIG unanswered") << QStringList{"--silent", "0x02"} << "read" << fine << 4
                                               << "Read config timeout (1s no response)";
        QTest::newRow("elevation table unanswered") << QStringList{"--silent", "0x0B"} << "read" << fine << 4
                                                    << "no elevation table answer";
        // Gone while the answer was awaited: a lost port, not a module that did not answer.
        QTest::newRow("port lost while waiting") << QStringList{"--silent", "0x02", "--unplug-after", "800"} << "read"
                                                 << fine << 2 << "port lost: device removed";
        QTest::newRow("SET unanswered") << QStringList{"--silent", "0x06"} << "apply" << fine << 4 << "0x06 SET_RANGING_PARAM: no answer";
        QTest::newRow("SET refused") << QStringList{"--refuse", "0x06:1"} << "apply"
                                     << QByteArray("{\"txPower\": 50, \"filterCoeffX1000\": 999}") << 3
                                     << "readback differs: txPower";
        // A tag's SET_MAC_ADDR carries the preamble index it reported: not a readback difference.
        QTest::newRow("tag keeps its preamble index")
            << QStringList{"--role", "INIT"} << "apply" << QByteArray("{\"nPreambleIndex\": 33, \"txPower\": 7}")
            << 0 << "readback ok";
        QTest::newRow("values out of their type")
            << QStringList{} << "apply" << QByteArray("{\"txPower\": 99999999999, \"deviceType\": \"INIT\"}") << 2
            << "deviceType: not a number; txPower: outside -2147483648..2147483647";
        QTest::newRow("not json") << QStringList{} << "apply" << QByteArray("{") << 2 << "not a JSON object: ";
    }

    void exitCodes()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QString, command);
        QFETCH(QByteArray, file);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);

        QTemporaryDir dir;
        Simulator sim;
        // Each row gets a fresh simulator, with the row's arguments after the shared ones; an
        // empty list adds nothing.
        QVERIFY(sim.start(QStringList{"--rate", "10", "--seed", "8"} + simArguments));
        const QString path = dir.filePath(QStringLiteral("in.json"));
        if (command == QLatin1String("apply")) {
            if (file.isEmpty()) {
                QCOMPARE(runCli({"read", "--port", sim.path(), "--out", path}).exitCode, 0);
            } else {
                // Over the module's own file, so that only these fields change.
                QCOMPARE(runCli({"read", "--port", sim.path(), "--out", path}).exitCode, 0);
                QJsonObject o = documentOf(readFile(path));
                const QJsonObject changes = documentOf(file);
                // No fields came out of the row's bytes, so there is nothing to merge and they
                // replace the file as they are. The "not json" row gets its lone brace to the
                // program this way.
                if (changes.isEmpty())
                    QVERIFY(writeFile(path, file));
                else {
                    // The row's fields override those just read: {"nPreambleIndex": 33, "txPower":
                    // 7} sets these two and leaves the others at the module's values.
                    for (auto it = changes.begin(); it != changes.end(); ++it)
                        o.insert(it.key(), it.value());
                    QVERIFY(writeFile(path, QJsonDocument(o).toJson()));
                }
            }
        }
        const CliRun run = command == QLatin1String("read") ? runCli({"read", "--port", sim.path()})
                                                            : runCli({"apply", "--port", sim.path(), path});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (!lastLine.isEmpty()) {
            const QStringList out = clitest::lines(run.out);
            // The expected text must begin the last line of standard output or occur anywhere in
            // standard error. A row therefore need not say which stream it means, and may give
            // only the start of a longer line.
            const bool inOut = !out.isEmpty() && out.last().startsWith(lastLine);
            QVERIFY2(inOut || QString::fromUtf8(run.err).contains(lastLine),
                     qPrintable(QString::fromUtf8(run.out + run.err)));
        }
    }

    void refusedAndMissingThings_data()
    {
        // These rows run without a simulator. Code 1 stands for a wrong command line, code 2 for a
        // port or file that cannot be used.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 1 << "no command given";
        QTest::newRow("unknown command") << QStringList{"frob"} << 1 << "unknown command: frob";
        QTest::newRow("read without port") << QStringList{"read"} << 1 << "read needs --port PATH";
        QTest::newRow("record without out") << QStringList{"record", "--port", "/dev/null"} << 1
                                            << "record needs --out FILE";
        QTest::newRow("stats without file") << QStringList{"stats"} << 1 << "stats needs a FILE";
        QTest::newRow("option of another command") << QStringList{"read", "--port", "x", "--json"} << 1
                                                   << "read takes no option --json";
        QTest::newRow("bad baud") << QStringList{"read", "--port", "x", "--baud", "fast"} << 1
                                  << "invalid value for --baud: fast";
        QTest::newRow("no such port") << QStringList{"read", "--port", "/dev/kavrelo-no-such-port"} << 2
                                      << "cannot open /dev/kavrelo-no-such-port";
        QTest::newRow("no such file") << QStringList{"apply", "--port", "/dev/null", "/nonexistent/x.json"} << 2
                                      << "cannot open /nonexistent/x.json";
        QTest::newRow("no such recording") << QStringList{"stats", "/nonexistent/r.csv"} << 2
                                           << "cannot open /nonexistent/r.csv";
        // /dev/zero opens without trouble but has no end, so the program has to refuse it by its
        // type; reading it whole would never finish.
        QTest::newRow("device as configuration") << QStringList{"apply", "--port", "/dev/null", "/dev/zero"} << 2
                                                 << "cannot open /dev/zero: not a regular file: character device";
        QTest::newRow("device as recording") << QStringList{"stats", "/dev/zero"} << 2
                                             << "not a regular file: character device";
    }

    void refusedAndMissingThings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        if (exitCode == 1)
            QVERIFY(run.err.contains("usage: kavrelo-cli "));
    }

    // "-" is standard output for read and standard input for apply; an existing file is kept
    // unless --force says otherwise, and the module is not asked when it is kept.
    void standardStreamsAndExistingFiles()
    {
        QTemporaryDir dir;
        Simulator sim;
        QVERIFY(sim.start({"--rate", "10", "--seed", "9"}));
        CliRun run = runCli({"read", "--port", sim.path(), "--out", "-"});
        QCOMPARE(run.exitCode, 0);
        const QByteArray document = run.out;
        QCOMPARE(documentOf(document).value(uwb::key::respMacAddr).toInt(), 0x1001);
        QVERIFY(!QFile::exists(QStringLiteral("-")));

        const QString kept = dir.filePath(QStringLiteral("kept.json"));
        QVERIFY(writeFile(kept, "precious"));
        run = runCli({"read", "--port", "/dev/kavrelo-no-such-port", "--out", kept});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("%1 exists; --force replaces it").arg(kept).toUtf8()),
                 run.err.constData());
        QCOMPARE(readFile(kept), QByteArray("precious"));
        run = runCli({"read", "--port", sim.path(), "--out", kept, "--force"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(documentOf(readFile(kept)).value(uwb::key::respMacAddr).toInt(), 0x1001);

        QJsonObject o = documentOf(document);
        o.insert(uwb::key::txPower, 23);
        run = runCli({"apply", "--port", sim.path(), "-"}, 30000, QJsonDocument(o).toJson());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(clitest::lines(run.out).last(), QStringLiteral("readback ok"));
        QCOMPARE(readDirect(sim.path()).value(uwb::key::txPower).toInt(), 23);
    }

    // A port held by another program is "in use" and names it; a file is not a serial port.
    void portInUseOrNotAPort()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "10", "--seed", "10"}));
        QTemporaryDir dir;
        QProcess holder;
        holder.start(clitest::cliProgram(), {"record", "--port", sim.path(), "--out",
                                             dir.filePath(QStringLiteral("r.csv")), "--seconds", "60", "--quiet"});
        QVERIFY(holder.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("r.csv"))), 10000);
        CliRun run = runCli({"read", "--port", sim.path()});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err).trimmed(),
                 QStringLiteral("kavrelo-cli: cannot open %1: in use by kavrelo-cli (pid %2)")
                     .arg(sim.path())
                     .arg(holder.processId()));
        holder.kill();
        holder.waitForFinished(5000);

        run = runCli({"read", "--port", clitest::cliProgram()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("not a serial port (a regular file)"), run.err.constData());
    }

    // Each refusal is named with its meaning.
    void refusalsAreNamed_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("line");
        QTest::newRow("wrong length") << "0x06:1" << "0x06 SET_RANGING_PARAM: status=1 (wrong length)";
        QTest::newRow("CRC mismatch") << "0x0A:2" << "0x0A SET_FILTER_COEFF: status=2 (CRC mismatch)";
        QTest::newRow("unknown") << "0x0E:9" << "0x0E SET_ANTENNA_PARAM: status=9 (unknown status)";
    }

    void refusalsAreNamed()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, line);
        QTemporaryDir dir;
        Simulator sim;
        QVERIFY(sim.start({"--rate", "10", "--seed", "12", "--refuse", refusal}));
        const QString path = dir.filePath(QStringLiteral("m.json"));
        QCOMPARE(runCli({"read", "--port", sim.path(), "--out", path}).exitCode, 0);
        const CliRun run = runCli({"apply", "--port", sim.path(), path});
        QVERIFY2(clitest::lines(run.out).contains(line), run.out.constData());
    }

    void helpAndVersion()
    {
        CliRun run = runCli({"--version"});
        QCOMPARE(run.exitCode, 0);
        // Just the prefix is compared, so a new version number does not break the test.
        QVERIFY(run.out.startsWith("kavrelo-cli "));
        run = runCli({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("Exit codes:"));
        QVERIFY(run.out.contains("kavrelo-cli record --port PATH [--baud N] --out FILE [--seconds N]"));
    }
};

QTEST_GUILESS_MAIN(TestCliSim)
#include "tst_clisim.moc"
