// SET packets built by the tool's own packet builder, applied by the simulated module, read back
// through the module's GET answers: what was written is what the next read shows.

#include "link/bytes.h"
#include "link/commands.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/payloads.h"
#include "link/setpackets.h"
#include "tools/simconfig.h"

#include <QTest>

using namespace sim;

namespace {

// Sends configuration maps through the wire format and back, so builder, simulated module and
// decoder are tested against each other. readBack() encodes a map as the module's GET answers and
// decodes them as the tool does; the elevation table has an answer of its own and is merged into
// the map afterwards. packetFor() starts from such a reading, applies an override and picks the
// packet for one command. A write test then passes that packet to applySetPacket(), which changes
// the map in place and returns a status, and reads the map back again. The readings before and
// after show both what changed and what did not.
QVariantMap readBack(const QVariantMap &config)
{
    QVariantMap map = uwb::buildConfigMap(uwb::encodeBasicResponse(config), uwb::encodeExtResponse(config));
    uwb::mergeElevationLut(uwb::encodeEleLutResponse(config), map);
    return map;
}

// Returned by value, so each test can change its own copy.
QVariantMap moduleConfig() { return defaultModuleConfig(0, 0x1001, {0x2001, 0x2002, 0x2003}); }

QVariantList targetList(int firstMac)
{
    QVariantList list;
    // The list has 15 places whatever the number of targets, and unused ones are zero. The module
    // reports all 15, so a shorter list would not compare equal.
    for (int i = 0; i < 15; ++i) {
        QVariantMap t;
        t.insert(QStringLiteral("mac"), i < 5 ? firstMac + i : 0);
        t.insert(QStringLiteral("preambleIndex"), i < 5 ? -10 + i : 0);
        // 200 would come back as -56 if it passed through a signed byte.
        t.insert(QStringLiteral("reserved"), i == 1 ? 200 : 0);
        list.append(t);
    }
    return list;
}

QVariantList lut(const char *angleKey, int step)
{
    QVariantList list;
    // All 21 entries are filled even when a row declares only 19 or 9 valid ones, so the entries
    // past the count must survive the write as well.
    for (int i = 0; i < 21; ++i) {
        QVariantMap e;
        // Symmetric around entry 10: step 5 runs from -50 to 50, step 250 from -2500 to 2500.
        e.insert(QLatin1String(angleKey), -10 * step + step * i);
        e.insert(QStringLiteral("reserved"), i == 3 ? -2 : 0);
        // Runs from -100000 to 99460, so both signs occur and the ends do not fit into 16 bits.
        e.insert(QStringLiteral("deltaPhase"), -100000 + 9973 * i);
        list.append(e);
    }
    return list;
}

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap m;
    // insert() replaces an existing key, so the last of two equal keys wins.
    for (const auto &item : items)
        m.insert(item.first, item.second);
    return m;
}

QByteArray packetFor(quint8 command, const QVariantMap &override)
{
    // The base is a decoded reading, not the raw module map, because that is what the tool would
    // have in hand before it writes.
    const QVariantMap base = readBack(moduleConfig());
    const QVector<uwb::SetPacket> packets = uwb::buildSetPackets(base, uwb::mergeConfig(base, override));
    const int index = uwb::setPacketIndexForCommand(command);
    // A command without a packet gives an empty array. Callers must check the size before they
    // look at any byte.
    return index >= 0 && index < packets.size() ? packets.at(index).bytes : QByteArray();
}

} // namespace

class TestSimSetPackets : public QObject
{
    Q_OBJECT

private slots:
    void defaultConfigurationReadsBack()
    {
        const QVariantMap config = moduleConfig();
        const QByteArray basic = uwb::encodeBasicResponse(config);
        const QByteArray ext = uwb::encodeExtResponse(config);
        QVERIFY(uwb::validateConfigResponse(basic, uwb::cmd::GetBasicRsp, uwb::minimumLengthForCommand(uwb::cmd::GetBasicRsp)));
        QVERIFY(uwb::validateConfigResponse(ext, uwb::cmd::GetExtRsp, uwb::minimumLengthForCommand(uwb::cmd::GetExtRsp)));
        const QVariantMap m = readBack(config);
        QCOMPARE(m.value(QStringLiteral("firmwareVersion")).toString(), QStringLiteral("2.0.1"));
        QCOMPARE(m.value(QStringLiteral("buildDateText")).toString(), QStringLiteral("2025/11/14"));
        QCOMPARE(m.value(QStringLiteral("nChannel")).toInt(), 9);
        QCOMPARE(m.value(QStringLiteral("initMacAddr")).toInt(), 0x1001);
        QCOMPARE(m.value(QStringLiteral("nAoaLutEntryCnt")).toInt(), 21);
        // Only 13 elevation entries are valid, while the angle table uses 21; phaseFollowsTable()
        // relies on both counts.
        QCOMPARE(m.value(QStringLiteral("nEleLutEntryCnt")).toInt(), 13);
        QCOMPARE(m.value(QStringLiteral("nStsKeyHex")).toString(), config.value(QStringLiteral("nStsKeyHex")).toString());
        const QVariantList targets = m.value(QStringLiteral("targets")).toList();
        QCOMPARE(targets.size(), 15);
        QCOMPARE(targets.at(2).toMap().value(QStringLiteral("mac")).toInt(), 0x2003);
        // Three peers fill places 0 to 2, so place 3 is the first empty one.
        QCOMPARE(targets.at(3).toMap().value(QStringLiteral("mac")).toInt(), 0);
        QCOMPARE(uwb::readU8(ext, 8), quint8(3)); // targetCount
        // The EUI travels in a separate answer that readBack() does not decode, so it is checked
        // here directly.
        const QByteArray eui = uwb::encodeEuiResponse(config);
        QVERIFY(uwb::frameCrcOk(eui));
        QCOMPARE(uwb::euiHexFromFrame(eui), QStringLiteral("70B3D5F1C2A40017"));
        // Every key the module reports, as it stored it.
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            QVERIFY2(config.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void writeIsReadBack_data()
    {
        QTest::addColumn<quint8>("command");
        QTest::addColumn<QVariantMap>("override");
        QTest::addColumn<QVariantMap>("expected"); // every key the write changes

        // Only respMacAddr is overridden, yet both address keys must read back as 0x1234.
        QTest::newRow("SET_MAC_ADDR as RESP")
            << uwb::cmd::SetMacAddr << map({{"respMacAddr", 0x1234}, {"nPreambleIndex", 12}})
            << map({{"initMacAddr", 0x1234}, {"respMacAddr", 0x1234}, {"nPreambleIndex", 12}});
        // The preamble index is overridden but left out of the expected keys, so in this role it
        // must keep its old value. initMacAddr and respMacAddr again move together.
        QTest::newRow("SET_MAC_ADDR to INIT")
            << uwb::cmd::SetMacAddr << map({{"deviceType", 1}, {"initMacAddr", 0x2222}, {"nPreambleIndex", 12}})
            << map({{"deviceType", 1}, {"initMacAddr", 0x2222}, {"respMacAddr", 0x2222}});
        QTest::newRow("SET_TARGET_LIST")
            << uwb::cmd::SetTargetList << map({{"maxRespNumber", 6}, {"targets", targetList(0x3001)}})
            << map({{"maxRespNumber", 6}, {"targets", targetList(0x3001)}});
        // Covers a negative power and a delay of 600000, which needs more than 16 bits.
        QTest::newRow("SET_RANGING_PARAM")
            << uwb::cmd::SetRangingParam
            << map({{"rangingTimeInterval", 100u}, {"retryBackoffMaxMs", 9u}, {"dstwrRespTimeDelay", 600000u},
                    {"txPower", -12}, {"dataRate", 17}})
            << map({{"rangingTimeInterval", 100u}, {"retryBackoffMaxMs", 9u}, {"dstwrRespTimeDelay", 600000u},
                    {"txPower", -12}, {"dataRate", 17}});
        QTest::newRow("SET_AOA_LUT")
            << uwb::cmd::SetAoaLut << map({{"nAoaLutEntryCnt", 19}, {"aoaLut", lut("angle", 5)}})
            << map({{"nAoaLutEntryCnt", 19}, {"aoaLut", lut("angle", 5)}});
        // The key is written with lowercase hex digits and must come back in uppercase, since the
        // strings are compared exactly.
        QTest::newRow("SET_STS_KEY_IV")
            << uwb::cmd::SetStsKeyIv
            << map({{"nStsKeyHex", "00112233445566778899aabbccddeeff"}, {"nStsIvHex", "0102030405060708090A0B0C0D0E0F10"}})
            << map({{"nStsKeyHex", "00112233445566778899AABBCCDDEEFF"}, {"nStsIvHex", "0102030405060708090A0B0C0D0E0F10"}});
        // 1500 must come back as 1000, the upper limit. The next row shows that a value within the
        // range passes unchanged.
        QTest::newRow("SET_FILTER_COEFF limited")
            << uwb::cmd::SetFilterCoeff << map({{"filterCoeffX1000", 1500}}) << map({{"filterCoeffX1000", 1000}});
        QTest::newRow("SET_FILTER_COEFF")
            << uwb::cmd::SetFilterCoeff << map({{"filterCoeffX1000", 275}}) << map({{"filterCoeffX1000", 275}});
        // These angles are in hundredths of a degree, so the table spans -25 to 25 degrees.
        QTest::newRow("SET_ELE_LUT")
            << uwb::cmd::SetEleLut << map({{"nEleLutEntryCnt", 9}, {"eleLut", lut("angleX100", 250)}})
            << map({{"nEleLutEntryCnt", 9}, {"eleLut", lut("angleX100", 250)}});
        QTest::newRow("SET_STS_PARAM")
            << uwb::cmd::SetStsParam << map({{"nStsMode", 3}, {"stsSegmentNbr", 2}, {"stsSegmentLen", 4}})
            << map({{"nStsMode", 3}, {"stsSegmentNbr", 2}, {"stsSegmentLen", 4}});
        // Values beyond a field's range are reduced: 7 for rxAntIdB reads back as 3 and polarity 5
        // as 1. rxAntId is not overridden but must follow rxAntIdA.
        QTest::newRow("SET_ANTENNA_PARAM")
            << uwb::cmd::SetAntennaParam
            << map({{"rxAntIdA", 2}, {"rxAntIdB", 7}, {"rxAntIdC", 1}, {"rxAntIdD", 0}, {"switchAnt0Io", 5},
                    {"switchAnt0Polarity", 5}})
            << map({{"rxAntIdA", 2}, {"rxAntId", 2}, {"rxAntIdB", 3}, {"rxAntIdC", 1}, {"rxAntIdD", 0},
                    {"switchAnt0Io", 5}, {"switchAnt0Polarity", 1}});
    }
    void writeIsReadBack()
    {
        QFETCH(quint8, command);
        QFETCH(QVariantMap, override);
        QFETCH(QVariantMap, expected);

        const QByteArray packet = packetFor(command, override);
        // An empty or cut packet has to stop the test here, since at() below needs a valid index.
        QVERIFY(packet.size() > uwb::kCommandOffset);
        QCOMPARE(quint8(packet.at(uwb::kCommandOffset)), command);
        QVariantMap config = moduleConfig();
        // Taken before the packet is applied, because applySetPacket() changes config itself.
        const QVariantMap before = readBack(config);
        QCOMPARE(applySetPacket(config, packet), kStatusOk);

        const QVariantMap after = readBack(config);
        QVERIFY(!after.isEmpty());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        // Everything not listed as expected must be as before. This catches a write that spills
        // into neighbouring fields, and it also means that a new side effect has to be added to
        // the row.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!expected.contains(it.key()))
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(QStringLiteral("changed: ") + it.key()));
        }
    }

    void damagedPacketIsRefused_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<quint8>("status");

        const QByteArray good = packetFor(uwb::cmd::SetFilterCoeff, map({{"filterCoeffX1000", 300}}));
        // The positions and lengths below assume 12 bytes: offset 10 lies just before the last
        // two, and 13 is one too many.
        if (good.size() != 12)
            QSKIP("no SET_FILTER_COEFF packet was built");
        QByteArray badCrc = good;
        // One flipped bit leaves the length right, so only the checksum can be the reason.
        badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
        QTest::newRow("bad CRC") << badCrc << kStatusBadCrc;

        QByteArray longer = good;
        // The length field is updated to 13 and the checksum is filled last, after every other
        // edit. Frame and field agree, and only the size is wrong for this command.
        longer.insert(10, '\0');
        uwb::writeU16(longer, uwb::kLengthOffset, quint32(longer.size()));
        uwb::fillCrc(longer);
        QTest::newRow("one byte too long") << longer << kStatusBadLength;

        QByteArray shorter = good.left(good.size() - 1);
        uwb::writeU16(shorter, uwb::kLengthOffset, quint32(shorter.size()));
        uwb::fillCrc(shorter);
        QTest::newRow("one byte short") << shorter << kStatusBadLength;

        QByteArray lengthField = good;
        // The reverse case: the frame keeps its 12 bytes, but the field claims 13.
        uwb::writeU16(lengthField, uwb::kLengthOffset, 13);
        uwb::fillCrc(lengthField);
        QTest::newRow("length field disagrees") << lengthField << kStatusBadLength;

        // A well-formed request, refused because it is not a SET command.
        QTest::newRow("GET command") << uwb::getConfigRequest() << kStatusUnsupported;
        QTest::newRow("four bytes") << QByteArray::fromHex("A55A0C00") << kStatusBadLength;
    }
    void damagedPacketIsRefused()
    {
        QFETCH(QByteArray, packet);
        QFETCH(quint8, status);
        QVariantMap config = moduleConfig();
        const QVariantMap before = config;
        QCOMPARE(applySetPacket(config, packet), status);
        // A refused packet must leave no partial change. The raw maps are compared instead of two
        // readings, so keys that no GET answer carries are covered too.
        QCOMPARE(config, before);
    }

    void phaseFollowsTable()
    {
        const QVariantMap config = moduleConfig();
        const QVariantList aoa = config.value(QStringLiteral("aoaLut")).toList();
        // On a table point exactly, between two points linearly, beyond the ends held.
        const double at12 = aoa.at(12).toMap().value(QStringLiteral("deltaPhase")).toDouble();
        const double at13 = aoa.at(13).toMap().value(QStringLiteral("deltaPhase")).toDouble();
        QCOMPARE(deltaPhaseForAngle(aoa, 21, "angle", 1.0, 12.0), at12);
        // The neighbouring points lie at 12 and 18 degrees, so 15 is halfway and gives the mean of
        // their phases.
        QCOMPARE(deltaPhaseForAngle(aoa, 21, "angle", 1.0, 15.0), (at12 + at13) / 2);
        // 80 degrees lies past the last point, so the phase of entry 20 is held, not extrapolated.
        QCOMPARE(deltaPhaseForAngle(aoa, 21, "angle", 1.0, 80.0),
                 aoa.at(20).toMap().value(QStringLiteral("deltaPhase")).toDouble());
        // This table stores hundredths of a degree, so the lookup is given the scale 0.01: a
        // stored 3000 stands for 30 degrees.
        const QVariantList ele = config.value(QStringLiteral("eleLut")).toList();
        // Only the 13 valid entries count: 30 degrees is the last one.
        QCOMPARE(deltaPhaseForAngle(ele, 13, "angleX100", 0.01, 34.0),
                 ele.at(12).toMap().value(QStringLiteral("deltaPhase")).toDouble());
    }
};

QTEST_GUILESS_MAIN(TestSimSetPackets)
#include "tst_simsetpackets.moc"
