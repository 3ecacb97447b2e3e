// The simulator's command line: defaults that make a sensible demo, roles with their addresses,
// and clear refusals.

#include "tools/simoptions.h"

#include <QCommandLineParser>
#include <QTest>

using namespace sim;

namespace {

// Feeds argument lists to the simulator's own option setup and parser and checks the SimOptions,
// the outcome and the error text that come back. parse() builds a fresh parser for each call and
// puts a program name in front, since Qt's command line parser takes the first entry as that name.
// The caller owns the SimOptions, so its fields can be inspected after the call. The load tests
// skip the parser where they can and set the fields directly, then ask streamBytesPerSecond() and
// lineLimitNote() what the stream would cost.
ParseOutcome parse(const QStringList &args, SimOptions &o, QString *error = nullptr)
{
    QCommandLineParser parser;
    addSimOptions(parser);
    return parseSimOptions(parser, QStringList{QStringLiteral("kavrelo-module-sim")} + args, o, error);
}

} // namespace

class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        SimOptions o;
        QCOMPARE(int(parse({}, o)), int(ParseOutcome::Run));
        QCOMPARE(o.deviceType, 0);
        QCOMPARE(o.ownMac, quint16(0x1001));
        QCOMPARE(o.peerMacs, (QVector<quint16>{0x2001, 0x2002, 0x2003}));
        QCOMPARE(o.rateHz, 50.0);
        QCOMPARE(o.durationS, 0.0);
        QVERIFY(o.basicFirst);
        QCOMPARE(o.unplugAfterMs, qint64(-1));
        QVERIFY(!o.faults.split);
        QVERIFY(!o.still);
        // This second parse reuses the object already filled by the first one.
        QVERIFY(parse({"--still"}, o) == ParseOutcome::Run && o.still);
    }

    void tagRoleAndExplicitPeers()
    {
        SimOptions o;
        // Numbers may be hexadecimal or decimal, and a space after the comma is allowed. A
        // repeated --refuse adds entries: "0x06:3" stores status 3 under command 6, and "12:250"
        // stores 250 under 0x0C.
        QCOMPARE(int(parse({"--role", "init", "--peer-macs", "0x1A01, 6699", "--seed", "12", "--refuse", "0x06:3",
                            "--refuse", "12:250", "--silent", "0x02", "--config-order", "ext-first", "--split",
                            "--garbage-share", "0.25", "--unplug-after", "1500"},
                           o)),
                 int(ParseOutcome::Run));
        QCOMPARE(o.deviceType, 1);
        // No --mac is given, so the address follows the role: 0x2001 here, 0x1001 for the default
        // role.
        QCOMPARE(o.ownMac, quint16(0x2001));
        QCOMPARE(o.peerMacs, (QVector<quint16>{0x1A01, 6699}));
        QCOMPARE(o.seed, quint64(12));
        QCOMPARE(o.refuse.value(0x06), quint8(3));
        QCOMPARE(o.refuse.value(0x0C), quint8(250));
        QVERIFY(o.silent.contains(0x02));
        QVERIFY(!o.basicFirst);
        QVERIFY(o.faults.split);
        QCOMPARE(o.faults.garbageShare, 0.25);
        QCOMPARE(o.unplugAfterMs, qint64(1500));
    }

    void streamLoadAgainstTheLine()
    {
        SimOptions o;
        o.rateHz = kMaxRateHz;
        // A ranging frame takes 40 bytes, so 2304 frames make 92160 bytes per second.
        QCOMPARE(streamBytesPerSecond(o), kLineBytesPerSecond); // ranging alone fills the line
        o.rateHz = 50;
        o.extEvery = 5;
        // One 140-byte ext frame for every five ranging frames adds 28 bytes to each, which gives
        // 50 * 68 = 3400 bytes per second.
        QCOMPARE(streamBytesPerSecond(o), 50 * (40 + 28.0));
    }

    void rateBeyondTheLineForLoadTests_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("noted");
        // The limit itself still fits: 2304 * 40 is exactly 92160. One frame more per second needs
        // 92200 and brings the note, yet the run is accepted up to 36864.
        QTest::newRow("the line's limit") << "2304" << 2304.0 << false;
        QTest::newRow("just above it") << "2305" << 2305.0 << true;
        QTest::newRow("16 times the line") << "36864" << 36864.0 << true;
    }
    void rateBeyondTheLineForLoadTests()
    {
        QFETCH(QString, rate);
        QFETCH(double, expected);
        QFETCH(bool, noted);
        SimOptions o;
        QCOMPARE(int(parse({"--rate", rate}, o)), int(ParseOutcome::Run));
        QCOMPARE(o.rateHz, expected);
        const QString note = lineLimitNote(o);
        QCOMPARE(note.isEmpty(), !noted);
        if (noted) {
            // The warning says plainly that no real line carries this.
            QVERIFY2(note.contains(QLatin1String("2304")) && note.contains(QLatin1String("921600")), qPrintable(note));
            QVERIFY2(note.contains(rate), qPrintable(note));
        }
    }

    void lineLimitNoteForExtras()
    {
        SimOptions o;
        o.rateHz = kMaxRateHz;
        QVERIFY(lineLimitNote(o).isEmpty());
        o.extEvery = 1; // 180 bytes per ranging frame at the line's frame rate
        // Each ranging frame now brings an ext frame, so the load is 2304 * 180 = 414720. The
        // whole text is compared, so a change of wording has to be made here too.
        QCOMPARE(lineLimitNote(o),
                 QStringLiteral("kavrelo-module-sim: note: about 414720 bytes/s, more than a 921600-baud line "
                                "carries (92160)"));
    }

    void helpNamesTheLineLimit()
    {
        QCommandLineParser parser;
        addSimOptions(parser);
        // simplified() turns line breaks and indents into single spaces, so a phrase split by the
        // wrapping is still found.
        const QString help = parser.helpText().simplified(); // as wrapped to the terminal
        QVERIFY2(help.contains(QLatin1String("921600-baud line carries at most")), qPrintable(help));
        QVERIFY2(help.contains(QLatin1String("36864")), qPrintable(help));
    }

    void networkOfAnchorsAndTags()
    {
        SimOptions o;
        QCOMPARE(int(parse({"--network", "3", "--anchors", "1", "--bias-cm", "0x2002:15", "--bias-cm", "0x1002:-4",
                            "--rate", "2304"},
                           o)),
                 int(ParseOutcome::Run));
        QCOMPARE(o.networkTags, 3);
        QCOMPARE(o.extraAnchors, 1);
        QCOMPARE(o.biasCm.value(0x2002), 15);
        QCOMPARE(o.biasCm.value(0x1002), -4);
        QCOMPARE(o.biasCm.size(), 2);
        QVERIFY(parse({}, o) == ParseOutcome::Run && o.networkTags == 0 && o.biasCm.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("rate zero") << QStringList{"--rate", "0"} << "--rate";
        QTest::newRow("rate above 16 times the line") << QStringList{"--rate", "36865"} << "--rate";
        QTest::newRow("no peers") << QStringList{"--peers", "0"} << "--peers";
        QTest::newRow("refuse a GET") << QStringList{"--refuse", "0x02:1"} << "--refuse";
        QTest::newRow("refuse with status 0") << QStringList{"--refuse", "0x06:0"} << "--refuse";
        QTest::newRow("mac too large") << QStringList{"--mac", "0x10000"} << "--mac";
        QTest::newRow("negative share") << QStringList{"--drop-answers", "-0.1"} << "--drop-answers";
        QTest::newRow("stray argument") << QStringList{"extra"} << "extra";
        QTest::newRow("unknown option") << QStringList{"--turbo"} << "turbo";
        QTest::newRow("network without tags") << QStringList{"--network", "0"} << "--network";
        QTest::newRow("network too large") << QStringList{"--network", "12", "--anchors", "4"} << "--network";
        QTest::newRow("anchors alone") << QStringList{"--anchors", "2"} << "--anchors";
        QTest::newRow("bias alone") << QStringList{"--bias-cm", "0x2001:5"} << "--bias-cm";
        QTest::newRow("network with a role") << QStringList{"--network", "2", "--role", "INIT"} << "--role";
        QTest::newRow("network with peers") << QStringList{"--network", "2", "--peers", "4"} << "--peers";
        QTest::newRow("bias at no module") << QStringList{"--network", "2", "--bias-cm", "0x2003:5"} << "0x2003";
        QTest::newRow("bias without cm") << QStringList{"--network", "2", "--bias-cm", "0x2001"} << "--bias-cm";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        SimOptions o;
        QString error;
        QCOMPARE(int(parse(args, o, &error)), int(ParseOutcome::Error));
        QVERIFY2(error.contains(mentions), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
