/*
 * Checks the bytes of the nine SET packets built from a configuration map, and the texts that
 * describe them in logs. A test merges a few overrides into a small base map, builds the whole
 * set, picks one packet by its command and reads fields back at fixed offsets. Offsets count from
 * the A5 5A header: the length is at 2, the command at 4 and the payload starts at 5, with a CRC
 * closing the packet. Multi-byte fields are little-endian.
 */
#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/setpackets.h"

#include <QTest>
#include <QVariantList>

using namespace uwb;

namespace {

// 32 hex digits, so exactly 16 bytes. The tests cut or extend it to get wrong lengths, and search
// the log texts for it to show that it does not leak.
const QString kKeyHex = QStringLiteral("C0FFEE0123456789ABCDEF9876543210");

// Leaves out many keys on purpose, so a test that overrides one field sees the builder's own
// defaults in the others.
QVariantMap baseConfig()
{
    QVariantMap b;
    b[QStringLiteral("deviceType")] = 1;
    b[QStringLiteral("initMacAddr")] = 0x1111;
    b[QStringLiteral("respMacAddr")] = 0x2222;
    b[QStringLiteral("nPreambleIndex")] = 10;
    b[QStringLiteral("maxRespNumber")] = 2;
    b[QStringLiteral("nStsKeyHex")] = kKeyHex;
    b[QStringLiteral("nStsIvHex")] = QStringLiteral("0102030405060708090a0b0c0d0e0f10");
    return b;
}

// Passes the unmerged base along with the merged map because the builder uses both; the MAC
// address test depends on the difference. A command without a packet gives an empty array, so the
// size and byte checks fail instead of reading out of range.
QByteArray packet(const QVariantMap &base, const QVariantMap &override, quint8 command)
{
    const QVector<SetPacket> packets = buildSetPackets(base, mergeConfig(base, override));
    const int i = setPacketIndexForCommand(command);
    return i >= 0 && i < packets.size() ? packets.at(i).bytes : QByteArray();
}

// Without an angle key the entries have the shape of targets, otherwise that of look-up table
// rows. Values follow from the index, so a shifted or swapped slot shows: entry 3 is MAC 0x103
// with preamble -3, or angle -300 with phase -210000.
QVariantList entries(int n, const QString &angleKey = QString())
{
    QVariantList list;
    for (int i = 0; i < n; ++i) {
        QVariantMap e;
        if (angleKey.isEmpty()) {
            e[QStringLiteral("mac")] = 0x100 + i;
            e[QStringLiteral("preambleIndex")] = -i;
            e[QStringLiteral("reserved")] = i;
        } else {
            e[angleKey] = -i * 100;
            e[QStringLiteral("reserved")] = i;
            // From entry 1 on the value no longer fits 16 bits, which proves that the field is
            // sent as a signed 32-bit number.
            e[QStringLiteral("deltaPhase")] = -70000 * i;
        }
        list.append(e);
    }
    return list;
}

} // namespace

class TestSetPackets : public QObject
{
    Q_OBJECT

private slots:
    // The position in the list is part of the contract, and it is not the numeric order of the
    // commands: 0x0C comes before 0x08. The three arrays run in parallel and must be changed
    // together.
    void buildOrderSizesAndCrc()
    {
        const QVector<SetPacket> p = buildSetPackets(baseConfig(), baseConfig());
        QCOMPARE(p.size(), 9);
        const QStringList names = {"SET_MAC_ADDR(0x04)", "SET_TARGET_LIST(0x05)", "SET_RANGING_PARAM(0x06)",
                                   "SET_AOA_LUT(0x07)", "SET_ELE_LUT(0x0C)", "SET_STS_KEY_IV(0x08)",
                                   "SET_STS_PARAM(0x0D)", "SET_FILTER_COEFF(0x0A)", "SET_ANTENNA_PARAM(0x0E)"};
        const quint8 cmds[9] = {0x04, 0x05, 0x06, 0x07, 0x0C, 0x08, 0x0D, 0x0A, 0x0E};
        // Sizes include header and CRC. The target list is 8 bytes, 15 slots of 4, 2 spare and 2
        // CRC, or 72; a look-up table is 8 bytes, 21 rows of 8, 2 spare and 2 CRC, or 180.
        const int sizes[9] = {12, 72, 24, 180, 180, 40, 12, 12, 14};
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(p.at(i).name, names.at(i));
            QCOMPARE(p.at(i).command, cmds[i]);
            QCOMPARE(p.at(i).bytes.size(), sizes[i]);
            // The length field counts the whole packet, not just the payload.
            QCOMPARE(readU16(p.at(i).bytes, 2), quint16(sizes[i]));
            QCOMPARE(quint8(p.at(i).bytes.at(4)), cmds[i]);
            QCOMPARE(p.at(i).bytes.left(2), QByteArray::fromHex("A55A"));
            QVERIFY(frameCrcOk(p.at(i).bytes));
            QCOMPARE(setPacketIndexForCommand(cmds[i]), i);
        }
        // Commands without a SET packet give -1, the value the packet helper guards against.
        QCOMPARE(setPacketIndexForCommand(0x0B), -1);
        QCOMPARE(setPacketIndexForCommand(0x02), -1);
    }

    void macAddress_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("mac");
        QTest::addColumn<int>("preamble");
        // The override asks for preamble -3 in both rows. The initiator still sends the base map's
        // 10, while the responder sends the merged -3.
        QTest::newRow("initiator: own init MAC, module's preamble") << 1 << 0x1111 << 10;
        QTest::newRow("responder: resp MAC, override preamble") << 0 << 0x2222 << -3;
    }
    void macAddress()
    {
        QFETCH(int, deviceType);
        QVariantMap override{{QStringLiteral("deviceType"), deviceType}, {QStringLiteral("nPreambleIndex"), -3}};
        const QByteArray p = packet(baseConfig(), override, cmd::SetMacAddr);
        QCOMPARE(int(readU8(p, 5)), deviceType);
        // QTEST compares with the named column of the current row, so that column needs no QFETCH.
        QTEST(int(readU16(p, 6)), "mac");
        QTEST(int(readI8(p, 8)), "preamble");
        QCOMPARE(readU8(p, 9), quint8(0));
    }

    // A row names one key, the value put in the map, and the unsigned little-endian number
    // expected at the given offset and width.
    void limitsAndTruncation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("sent");
        QTest::newRow("filter 1500 -> 1000") << "filterCoeffX1000" << QVariant(1500) << 0x0A << 6 << 2 << qint64(1000);
        QTest::newRow("filter 999") << "filterCoeffX1000" << QVariant(999) << 0x0A << 6 << 2 << qint64(999);
        // 66536 - 65536 = 1000, which is within the limit and goes out unchanged.
        QTest::newRow("filter 66536 truncates to 1000") << "filterCoeffX1000" << QVariant(66536) << 0x0A << 6 << 2
                                                        << qint64(1000);
        QTest::newRow("rxAntIdB 7 -> 3") << "rxAntIdB" << QVariant(7) << 0x0E << 7 << 1 << qint64(3);
        // Shows the order of the steps: 257 is first cut to a byte, giving 1, and then limited to
        // 3. Limiting first would send 3.
        QTest::newRow("rxAntIdB 257 truncates to 1") << "rxAntIdB" << QVariant(257) << 0x0E << 7 << 1 << qint64(1);
        QTest::newRow("polarity 5 -> 1") << "switchAnt0Polarity" << QVariant(5) << 0x0E << 11 << 1 << qint64(1);
        // The low byte of 256 is 0, so the polarity goes out as 0. Limiting before the cut would
        // give 1.
        QTest::newRow("polarity 256 -> 0") << "switchAnt0Polarity" << QVariant(256) << 0x0E << 11 << 1 << qint64(0);
        QTest::newRow("rxAntId default for A") << "rxAntId" << QVariant(2) << 0x0E << 6 << 1 << qint64(2);
        // Read back without a sign, -5 in one byte is 256 - 5 = 251, or 0xFB.
        QTest::newRow("txPower signed") << "txPower" << QVariant(-5) << 0x06 << 20 << 1 << qint64(0xFB);
        // JSON numbers arrive as doubles; the fraction is cut off, not rounded, or this would be
        // 101.
        QTest::newRow("JSON double") << "rangingTimeInterval" << QVariant(100.7) << 0x06 << 8 << 4 << qint64(100);
        QTest::newRow("text number") << "rangingTimeInterval" << QVariant(QStringLiteral("250")) << 0x06 << 8 << 4
                                     << qint64(250);
        QTest::newRow("not a number") << "rangingTimeInterval" << QVariant(QStringLiteral("fast")) << 0x06 << 8 << 4
                                      << qint64(0);
        // A number far outside the integer range becomes 0. It does not fall back to 499200, the
        // default sent at this offset when the key is missing.
        QTest::newRow("huge double") << "dstwrRespTimeDelay" << QVariant(1e300) << 0x06 << 16 << 4 << qint64(0);
        QTest::newRow("sts mode") << "nStsMode" << QVariant(3) << 0x0D << 5 << 1 << qint64(3);
    }
    void limitsAndTruncation()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, cmd);
        QFETCH(int, offset);
        QFETCH(int, width);
        const QByteArray p = packet(baseConfig(), {{key, value}}, quint8(cmd));
        QTEST(qint64(readLe(p, offset, width)), "sent");
    }

    // Both maps are empty, so what is read here comes from the builder alone. Three of the
    // defaults are not zero, so treating a missing key as 0 would change the packet.
    void defaultsForMissingKeys()
    {
        const QByteArray p = packet({}, {}, cmd::SetRangingParam);
        QCOMPARE(readU32(p, 8), 0u);
        QCOMPARE(readU32(p, 12), 5u);
        QCOMPARE(readU32(p, 16), 499200u);
        QCOMPARE(readU8(p, 20), quint8(0));
        QCOMPARE(readU8(p, 21), quint8(15));
        // The three bytes after the command stay zero and bring the 32-bit fields to an offset
        // divisible by four.
        QCOMPARE(p.mid(5, 3), QByteArray(3, '\0'));
    }

    void stsKeyAndIv_data()
    {
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<QByteArray>("keyBytes");
        QTest::newRow("32 digits") << kKeyHex << QByteArray::fromHex(kKeyHex.toLatin1());
        // One digit too few or too many voids the whole key and sends sixteen zero bytes. It is
        // neither padded nor shortened to fit.
        QTest::newRow("31 digits") << kKeyHex.left(31) << QByteArray(16, '\0');
        QTest::newRow("33 digits") << kKeyHex + QLatin1Char('1') << QByteArray(16, '\0');
        // Spaces, colons and hyphens are skipped wherever they stand, so only the hex digits count
        // towards the 32.
        QTest::newRow("separators skipped") << QStringLiteral("  c0:ff:ee:01 23-45-67-89 ab cd ef 98 76 54 32 10 ")
                                            << QByteArray::fromHex(kKeyHex.toLatin1());
    }
    void stsKeyAndIv()
    {
        QFETCH(QString, keyText);
        const QByteArray p = packet(baseConfig(), {{QStringLiteral("nStsKeyHex"), keyText}}, cmd::SetStsKeyIv);
        // The key fills bytes 5 to 20 and the IV bytes 21 to 36. The IV is checked in the rows
        // with a bad key too, as one must not disturb the other.
        QTEST(p.mid(5, 16), "keyBytes");
        QCOMPARE(p.mid(21, 16), QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"));
        QCOMPARE(readU8(p, 37), quint8(0));
    }

    void targetList()
    {
        // Twenty entries are offered for fifteen slots, so the last five must be ignored.
        QVariantMap override{{QStringLiteral("targets"), entries(20)}, {QStringLiteral("maxRespNumber"), 15}};
        const QByteArray p = packet(baseConfig(), override, cmd::SetTargetList);
        QCOMPARE(readU8(p, 5), quint8(15));
        for (int i = 0; i < 15; ++i) {
            // A slot is four bytes: MAC at 0, signed preamble at 2 and reserved at 3. Slot 14
            // therefore starts at 8 + 56 = 64.
            QCOMPARE(int(readU16(p, 8 + 4 * i)), 0x100 + i);
            QCOMPARE(int(readI8(p, 10 + 4 * i)), -i);
            QCOMPARE(int(readU8(p, 11 + 4 * i)), i);
        }
        // Byte 68 is the first after the slots. A sixteenth entry would leave its MAC, 0x10F,
        // here.
        QCOMPARE(readU16(p, 68), quint16(0));
        // Fewer entries leave the remaining slots zero.
        const QByteArray three = packet(baseConfig(), {{QStringLiteral("targets"), entries(3)}}, cmd::SetTargetList);
        // Three entries use 12 bytes, leaving 12 slots of 4, or 48 bytes, to be zero.
        QCOMPARE(three.mid(8 + 12, 48), QByteArray(48, '\0'));
    }

    void lookUpTables()
    {
        // The two tables name their angle differently, but neither value is scaled: the number in
        // the map is the number sent.
        QVariantMap override{{QStringLiteral("aoaLut"), entries(25, QStringLiteral("angle"))},
                             {QStringLiteral("nAoaLutEntryCnt"), 30},
                             {QStringLiteral("eleLut"), entries(4, QStringLiteral("angleX100"))},
                             {QStringLiteral("nEleLutEntryCnt"), 4}};
        const QByteArray aoa = packet(baseConfig(), override, cmd::SetAoaLut);
        QCOMPARE(readU8(aoa, 5), quint8(30)); // sent unchanged
        // Row 20 is the last that fits: it starts at 8 + 160 = 168 and ends at 175. Rows 21 to 24
        // are dropped, while the count byte still says 30.
        QCOMPARE(int(readI16(aoa, 8 + 8 * 20)), -2000);
        QCOMPARE(int(readU16(aoa, 10 + 8 * 20)), 20);
        QCOMPARE(readI32(aoa, 12 + 8 * 20), -1400000);
        const QByteArray ele = packet(baseConfig(), override, cmd::SetEleLut);
        QCOMPARE(readU8(ele, 5), quint8(4));
        QCOMPARE(int(readI16(ele, 8 + 8 * 3)), -300);
        QCOMPARE(readI32(ele, 12 + 8 * 3), -210000);
        // The 17 rows after the 4 given ones complete the table's 21 and must be zero.
        QCOMPARE(ele.mid(8 + 8 * 4, 8 * 17), QByteArray(8 * 17, '\0'));
    }

    // The override wins for shared keys, new keys are added and the rest is kept. The base has to
    // survive unchanged because the packets are built from it as well.
    void mergeDoesNotTouchBase()
    {
        const QVariantMap base = baseConfig();
        const QVariantMap merged = mergeConfig(base, {{QStringLiteral("deviceType"), 0}, {QStringLiteral("x"), 1}});
        QCOMPARE(merged.value(QStringLiteral("deviceType")).toInt(), 0);
        QCOMPARE(merged.value(QStringLiteral("x")).toInt(), 1);
        QCOMPARE(merged.value(QStringLiteral("initMacAddr")).toInt(), 0x1111);
        QCOMPARE(base.value(QStringLiteral("deviceType")).toInt(), 1);
    }

    void summary()
    {
        QVariantMap m = baseConfig();
        // Four targets against a maxRespNumber of 2. Entry 1 is zero but within that count, so the
        // expected text lists it; entry 2 is zero beyond it and left out; entry 3 lies beyond it
        // too, but is kept for its values, under its original index.
        m[QStringLiteral("targets")] = QVariantList{
            QVariantMap{{QStringLiteral("mac"), 0xABCD}, {QStringLiteral("preambleIndex"), -10}},
            QVariantMap{{QStringLiteral("mac"), 0}, {QStringLiteral("preambleIndex"), 0}},
            QVariantMap{{QStringLiteral("mac"), 0}, {QStringLiteral("preambleIndex"), 0}},
            QVariantMap{{QStringLiteral("mac"), 0x0042}, {QStringLiteral("preambleIndex"), 9}}};
        m[QStringLiteral("nChannel")] = 9;
        m[QStringLiteral("txPower")] = -3;
        m[QStringLiteral("rxAntId")] = 2;
        m[QStringLiteral("retryBackoffMaxMs")] = 300u;
        m[QStringLiteral("filterCoeffX1000")] = 1000;
        m[QStringLiteral("nAoaLutEntryCnt")] = 21;
        const QString s = configSummary(m);
        // Keys missing from the map appear with the value that would be sent, such as dataRate=15
        // and respDelay=499200. The IV is printed in upper case although it was given in lower
        // case.
        QCOMPARE(s, QStringLiteral("role=INIT deviceType=1 initMac=0x1111 respMac=0x2222 channel=9 preIdx=10 psr=0 "
                                   "dataRate=15 txPower=-3 intervalMs=0 backoffMaxMs=300 respDelay=499200 stsMode=0 "
                                   "stsNbr=0 stsLen=0 filter=1000 ant=A2/B0/C0/D0 ant0Io=0 ant0Pol=0 "
                                   "stsIv=0102030405060708090A0B0C0D0E0F10 maxResp=2 "
                                   "targets=[0:0xABCD/pi=-10;1:0x0000/pi=0;3:0x0042/pi=9] aoaCnt=21 eleCnt=0"));
        // Ignores case because hex may be printed in either, and a key in lower case would be just
        // as readable.
        QVERIFY(!s.contains(kKeyHex, Qt::CaseInsensitive));
        QVERIFY(configSummary({{QStringLiteral("deviceType"), 0}}).startsWith(QLatin1String("role=RESP deviceType=0")));
    }

    void hexLogMasksKey()
    {
        const QVector<SetPacket> p = buildSetPackets(baseConfig(), baseConfig());
        // Index 5 is the key and IV packet in the build order.
        const QString keyLine = setPacketHexForLog(p.at(5));
        // Header, length 0x28 = 40 and command stay readable; masking starts at byte 5, where the
        // key begins.
        QVERIFY(keyLine.startsWith(QLatin1String("A5 5A 28 00 08 ** **")));
        QVERIFY(!keyLine.contains(QLatin1String("C0 FF EE")));
        QVERIFY(keyLine.contains(QLatin1String("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10")));
        // One mask for each key byte and none beyond, so the IV and the CRC remain visible.
        QCOMPARE(keyLine.count(QLatin1String("**")), 16);
        QCOMPARE(setPacketHexForLog(p.at(0)), QString::fromLatin1(p.at(0).bytes.toHex(' ').toUpper()));
    }

    void hexTo16()
    {
        bool ok = false;
        QCOMPARE(hexTo16Bytes(QStringLiteral(" 000102030405060708090a0b0c0d0e0f "), &ok),
                 QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
        QVERIFY(ok);
        // A failed conversion returns an empty array and sets the flag back to false after the
        // earlier success.
        QVERIFY(hexTo16Bytes(QStringLiteral("zz"), &ok).isEmpty());
        QVERIFY(!ok);
        // The flag is optional: a null pointer must be accepted on the failing path as well.
        QVERIFY(hexTo16Bytes(QString(), nullptr).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSetPackets)
#include "tst_setpackets.moc"
