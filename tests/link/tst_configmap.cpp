/*
 * Tests the conversion between device configuration frames and the QVariantMap that describes
 * them. Hand-built basic and ext responses go through buildConfigMap(), which gives one map or, on
 * a mismatch, an empty one; mergeElevationLut() then adds the elevation table from a third frame.
 * The encoders run the other way, and sampleConfig() supplies the values that are encoded, decoded
 * and compared. Frames are patched by byte offset, so a test that needs a valid CRC must fill it
 * after its last edit.
 */
#include "link/bytes.h"
#include "link/commands.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QTest>
#include <QVariantList>

using namespace uwb;

namespace {

// Works on a copy, so one template frame can serve several test rows. Call it after the last byte
// edit, since a later change makes the CRC wrong again.
QByteArray filled(QByteArray frame)
{
    fillCrc(frame);
    return frame;
}

// A consistent basic/ext pair: same MyMac and DeviceType.
QByteArray basicFrame(quint16 mac = 0x1234, quint8 type = 1)
{
    // The CRC is not refreshed after these writes. buildConfigMap() is tested with such frames as
    // they are, while validateConfigResponse() needs them passed through filled().
    QByteArray f = blankFrame(cmd::GetBasicRsp);
    writeU8(f, 5, type);
    writeU16(f, 6, mac);
    return f;
}

// The defaults match those of basicFrame(), so a test that wants a mismatch changes just one
// argument.
QByteArray extFrame(quint16 mac = 0x1234, quint8 type = 1)
{
    QByteArray f = blankFrame(cmd::GetExtRsp);
    writeU8(f, 5, type);
    writeU16(f, 6, mac);
    return f;
}

// Input for the round-trip tests. The values differ from field to field where possible and sit at
// the edges of their types, so a wrong offset, width or sign shows up as a failed comparison.
QVariantMap sampleConfig()
{
    QVariantMap c;
    c[QStringLiteral("firmwareVersion")] = QStringLiteral("2.0.1");
    // Low byte of the year first: 0xE9 and 0x07 make 0x07E9 = 2025, then month 12 and day 31.
    c[QStringLiteral("buildTime")] = QVariantList{0xE9, 0x07, 0x0C, 0x1F};
    c[QStringLiteral("flashConfigEnable")] = 1;
    c[QStringLiteral("deviceType")] = 0;
    // Both address keys are read back from the one MyMac value of the frame pair, so they must be
    // equal here or the round trip could not return them.
    c[QStringLiteral("initMacAddr")] = 0xBEEF;
    c[QStringLiteral("respMacAddr")] = 0xBEEF;
    c[QStringLiteral("maxRespNumber")] = 4;
    // The largest 32-bit value, which would come back as -1 if it were read as signed.
    c[QStringLiteral("rxAntDelay")] = 4294967295u;
    c[QStringLiteral("txAntDelay")] = 16450u;
    c[QStringLiteral("rangingTimeInterval")] = 100u;
    c[QStringLiteral("retryBackoffMaxMs")] = 5u;
    c[QStringLiteral("dstwrRespTimeDelay")] = 499200u;
    c[QStringLiteral("rxAntIdA")] = 1;
    c[QStringLiteral("rxAntIdB")] = 2;
    c[QStringLiteral("rxAntIdC")] = 3;
    c[QStringLiteral("rxAntIdD")] = 0;
    c[QStringLiteral("rxAntId")] = 1;
    c[QStringLiteral("switchAnt0Io")] = 7;
    c[QStringLiteral("switchAnt0Polarity")] = 1;
    c[QStringLiteral("uartProtocolVersion")] = 2;
    c[QStringLiteral("txPower")] = -12;
    c[QStringLiteral("nChannel")] = 9;
    c[QStringLiteral("nPreambleIndex")] = -10;
    c[QStringLiteral("nPreambleLen")] = 6;
    c[QStringLiteral("nSfdType")] = 3;
    c[QStringLiteral("dataRate")] = 15;
    c[QStringLiteral("nStsMode")] = 1;
    c[QStringLiteral("stsSegmentNbr")] = 1;
    c[QStringLiteral("stsSegmentLen")] = 64;
    c[QStringLiteral("nStsKeyHex")] = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    c[QStringLiteral("nStsIvHex")] = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
    c[QStringLiteral("nRfGainOffset")] = QVariantList{-1, 2, -3, 4};
    c[QStringLiteral("n38p4TuneC0")] = 20;
    c[QStringLiteral("n38p4TuneCoarse")] = 3;
    c[QStringLiteral("antDelayVersion")] = 2;
    c[QStringLiteral("rssiLutLna")] = -300;
    c[QStringLiteral("rssiLutReserved")] = 7;
    c[QStringLiteral("rssiLutMixer")] = QVariantList{1, -2, 3, -4, 5};
    c[QStringLiteral("rssiLutS1")] = QVariantList{-10, 20, -30};
    c[QStringLiteral("rssiLutS2")] = QVariantList{11, 21, 31};
    // Both ends of the signed 16-bit range.
    c[QStringLiteral("rssiLutS3")] = QVariantList{-32768, 0, 32767};
    // Larger than the 21 table rows on purpose: this count comes back as it was sent, unlike the
    // elevation count.
    c[QStringLiteral("nAoaLutEntryCnt")] = 30;
    c[QStringLiteral("filterCoeffX1000")] = 65535;
    // Fifteen entries fill the target table. The reserved bytes run from 200 to 214, above 127, so
    // they must be read as unsigned, while preambleIndex runs from -7 to 7 and must be signed.
    QVariantList targets;
    for (int i = 0; i < 15; ++i)
        targets.append(QVariantMap{{QStringLiteral("mac"), 0x1000 + i},
                                   {QStringLiteral("preambleIndex"), i - 7},
                                   {QStringLiteral("reserved"), 200 + i}});
    c[QStringLiteral("targets")] = targets;
    QVariantList aoa, ele;
    // Both tables get 21 rows whose angles and phases cross zero. The first deltaPhase of -100000
    // does not fit in 16 bits, and the negative reserved values of the first table need a signed
    // read.
    for (int i = 0; i < 21; ++i) {
        aoa.append(QVariantMap{{QStringLiteral("angle"), -60 + 6 * i},
                               {QStringLiteral("reserved"), -i},
                               {QStringLiteral("deltaPhase"), -100000 + 7919 * i}});
        ele.append(QVariantMap{{QStringLiteral("angleX100"), -3000 + 300 * i},
                               {QStringLiteral("reserved"), i},
                               {QStringLiteral("deltaPhase"), 5000 - 499 * i}});
    }
    c[QStringLiteral("aoaLut")] = aoa;
    c[QStringLiteral("eleLut")] = ele;
    // Must not exceed 21, because mergeElevationLut() reports at most the table size and a larger
    // number would not survive the round trip.
    c[QStringLiteral("nEleLutEntryCnt")] = 21;
    c[QStringLiteral("euiHex")] = QStringLiteral("0123456789ABCDEF");
    return c;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table first,
// and the slot of the same name then runs once for each row.
class TestConfigMap : public QObject
{
    Q_OBJECT

private slots:
    // The four bytes are tried as a 16-bit year, month and day, then as a compact form of year
    // minus 2000, month, day and hour, and are shown as hex when neither fits.
    void buildDate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("year/month/day") << QByteArray::fromHex("E9070C1F") << QStringLiteral("2025/12/31");
        // As a 16-bit year the first two bytes give 0x0319 = 793, which is refused although 7/9
        // would be a valid month and day. The compact form gives 0x19 = 25, so 2025/3/7 at hour 9.
        QTest::newRow("compact with hour") << QByteArray::fromHex("19030709") << QStringLiteral("2025/3/7 9:00");
        // Hour 0x1E = 30 does not spoil the date; just the time is left out.
        QTest::newRow("compact, hour > 23") << QByteArray::fromHex("1903071E") << QStringLiteral("2025/3/7");
        QTest::newRow("hex") << QByteArray::fromHex("FFFFFFFF") << QStringLiteral("0XFFFFFFFF");
        // The first form reads year 0x0832 = 2098, month 5 and day 0, and fails on the day. The
        // compact form reads 0x32 = 50, so 2050/8/5 at hour 0.
        QTest::newRow("day 0 falls back to compact") << QByteArray::fromHex("32080500")
                                                      << QStringLiteral("2050/8/5 0:00");
        // Month 0xCD = 205 rules out the first form and month 0 the compact one.
        QTest::newRow("hex lower digits upper-cased") << QByteArray::fromHex("ab00cd00")
                                                      << QStringLiteral("0XAB00CD00");
        // The first form gives 2000/1/0 and fails on the day. The compact form has a valid month 7
        // and day 1, but its year byte 0xD0 = 208 is out of range, so the hex text remains.
        QTest::newRow("first form, compact not possible") << QByteArray::fromHex("D0070100")
                                                          << QStringLiteral("0XD0070100");
    }
    void buildDate()
    {
        // The casts keep bytes such as 0xE9 from arriving as negative numbers where char is
        // signed.
        QFETCH(QByteArray, bytes);
        QTEST(buildDateText(quint8(bytes[0]), quint8(bytes[1]), quint8(bytes[2]), quint8(bytes[3])), "text");
    }

    // The version is three bytes from offset 10, joined with dots as plain decimal numbers: no
    // padding, and 10 stays "10" rather than turning into a hex digit.
    void firmwareVersion()
    {
        QByteArray b = basicFrame();
        b.replace(10, 3, QByteArray::fromHex("020001"));
        const QVariantMap m = buildConfigMap(b, extFrame());
        QCOMPARE(m.value(QStringLiteral("firmwareVersion")).toString(), QStringLiteral("2.0.1"));
        QCOMPARE(firmwareVersionText(255, 0, 10), QStringLiteral("255.0.10"));
    }

    // Writes raw bit patterns at fixed offsets and checks the sign, the width and the source frame
    // that buildConfigMap() uses for them.
    void signsAndCounts()
    {
        QByteArray b = basicFrame();
        writeU32(b, 20, 0xFFFFFFFFu);   // rxAntDelay
        writeU8(b, 48, 0xF4);           // txPower -12
        writeU8(b, 51, 0xF6);           // nPreambleIndex -10
        writeU8(b, 141, 5);             // basic copy of nAoaLutEntryCnt, not used
        writeU16(b, 142, 0xFFFF);       // filterCoeffX1000
        QByteArray x = extFrame();
        writeU8(x, 8, 3);               // targetCount
        // Differs from the 5 in the basic frame, so the result tells which frame was read. It also
        // exceeds the 21 table rows and must not be cut down to them.
        writeU8(x, 9, 30);              // nAoaLutEntryCnt
        // Targets start at offset 12 and take 4 bytes each, so entry 14 starts at 12 + 56 = 68 and
        // its index is byte 70. The table ends at 72, where the angle table begins.
        writeU8(x, 12 + 4 * 14 + 2, 0xF6);  // targets[14].preambleIndex
        writeU16(x, 12 + 4 * 14, 0xABCD);    // targets[14].Mac
        // Entry 2 of the 8-byte rows starts at 72 + 16 = 88. The bytes 88 FF are low byte first,
        // so 0xFF88, which is -120 as a signed 16-bit number.
        x.replace(72 + 8 * 2, 2, QByteArray::fromHex("88FF")); // stAoaLutTbl[2].angle
        writeU32(x, 72 + 8 * 2 + 4, 0xFFFFFF9Cu);              // deltaPhase -100

        const QVariantMap m = buildConfigMap(b, x);
        QVERIFY(!m.isEmpty());
        // The type matters as well as the value, since a signed 32-bit variant could not hold
        // 4294967295.
        QCOMPARE(m.value(QStringLiteral("rxAntDelay")).typeId(), QMetaType::UInt);
        QCOMPARE(m.value(QStringLiteral("rxAntDelay")).toUInt(), 4294967295u);
        QCOMPARE(m.value(QStringLiteral("txPower")).toInt(), -12);
        QCOMPARE(m.value(QStringLiteral("nPreambleIndex")).toInt(), -10);
        QCOMPARE(m.value(QStringLiteral("filterCoeffX1000")).toInt(), 65535);
        QCOMPARE(m.value(QStringLiteral("nAoaLutEntryCnt")).toInt(), 30);
        QCOMPARE(m.value(QStringLiteral("initMacAddr")).toInt(), 0x1234);
        QCOMPARE(m.value(QStringLiteral("respMacAddr")).toInt(), 0x1234);
        const QVariantList targets = m.value(QStringLiteral("targets")).toList();
        // The full table is delivered although targetCount is 3.
        QCOMPARE(targets.size(), 15);
        QCOMPARE(targets.at(14).toMap().value(QStringLiteral("preambleIndex")).toInt(), -10);
        QCOMPARE(targets.at(14).toMap().value(QStringLiteral("mac")).toInt(), 0xABCD);
        const QVariantList aoa = m.value(QStringLiteral("aoaLut")).toList();
        QCOMPARE(aoa.size(), 21);
        QCOMPARE(aoa.at(2).toMap().value(QStringLiteral("angle")).toInt(), -120);
        QCOMPARE(aoa.at(2).toMap().value(QStringLiteral("deltaPhase")).toInt(), -100);
        // The count is dropped from the map, and the elevation table and the EUI do not come from
        // these two frames.
        QVERIFY(!m.contains(QStringLiteral("targetCount")));
        QVERIFY(!m.contains(QStringLiteral("eleLut")));
        QVERIFY(!m.contains(QStringLiteral("euiHex")));
    }

    // Each row breaks a single condition: a different address, a different device type, or a frame
    // one byte below its minimum of 148 or 244.
    void mismatchGivesEmptyMap_data()
    {
        QTest::addColumn<QByteArray>("basic");
        QTest::addColumn<QByteArray>("ext");
        QTest::newRow("mac") << basicFrame(0x1234) << extFrame(0x1235);
        QTest::newRow("role") << basicFrame(0x1234, 1) << extFrame(0x1234, 0);
        QTest::newRow("basic short") << basicFrame().left(147) << extFrame();
        QTest::newRow("ext short") << basicFrame() << extFrame().left(243);
    }
    void mismatchGivesEmptyMap()
    {
        QFETCH(QByteArray, basic);
        QFETCH(QByteArray, ext);
        QVERIFY(buildConfigMap(basic, ext).isEmpty());
    }

    // Extra bytes sit between the last field and the CRC, so the field offsets stay put and the
    // filler value must not reach the map.
    void longerFramesReadTheSame()
    {
        QByteArray b = basicFrame();
        writeU8(b, 50, 9);
        // 146 is the position of the two CRC bytes in a 148-byte frame.
        QByteArray longer = b.left(146) + QByteArray(2, '\x77') + b.mid(146);
        writeU16(longer, 2, 150);
        QCOMPARE(buildConfigMap(longer, extFrame()), buildConfigMap(b, extFrame()));
    }

    void elevationLut_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QByteArray good = blankFrame(cmd::GetEleLutRsp);
        writeU8(good, 8, 30);
        // The last of the 21 rows starts at 12 + 160 = 172 and gets angle 0xFF88 = -120.
        good.replace(12 + 8 * 20, 2, QByteArray::fromHex("88FF"));
        QTest::newRow("good") << filled(good) << true;
        // The CRC is filled again after the cut, so the length is what causes the refusal. The
        // rows below do the same, except the one for the CRC itself.
        QTest::newRow("short") << filled(good.left(183)) << false;
        QByteArray badCrc = filled(good);
        badCrc[100] = char(badCrc[100] ^ 1);
        QTest::newRow("bad crc") << badCrc << false;
        QByteArray wrongCmd = good;
        wrongCmd[4] = char(0x8A);
        QTest::newRow("wrong cmd") << filled(wrongCmd) << false;
        QByteArray wrongHeader = good;
        wrongHeader[1] = char(0x5B);
        QTest::newRow("wrong header") << filled(wrongHeader) << false;
        // The length field keeps its old value while the data grows by two bytes.
        QByteArray wrongLength = good + QByteArray(2, '\0');
        QTest::newRow("length field not the size") << filled(wrongLength) << false;
        QByteArray lengthOutOfRange = good + QByteArray(400, '\0');
        // 600 lies outside the 8 to 512 range of valid frame lengths, so the field is ignored and
        // the real size counts, which makes this frame acceptable.
        writeU16(lengthOutOfRange, 2, 600);
        QTest::newRow("length field out of range: size used") << filled(lengthOutOfRange) << true;
    }
    // On failure the map must stay exactly as it was. On success the new keys are added and the
    // existing ones remain.
    void elevationLut()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QVariantMap m{{QStringLiteral("deviceType"), 1}};
        const QVariantMap before = m;
        QCOMPARE(mergeElevationLut(frame, m), ok);
        if (!ok) {
            QCOMPARE(m, before);
            return;
        }
        QCOMPARE(m.value(QStringLiteral("deviceType")).toInt(), 1);
        // The frame says 30, but the count is limited to the 21 rows that exist.
        QCOMPARE(m.value(QStringLiteral("nEleLutEntryCnt")).toInt(), 21);
        const QVariantList lut = m.value(QStringLiteral("eleLut")).toList();
        QCOMPARE(lut.size(), 21);
        QCOMPARE(lut.at(20).toMap().value(QStringLiteral("angleX100")).toInt(), -120);
    }

    // A response passes when its command, minimum length, length field and CRC all agree.
    void validateResponse()
    {
        const QByteArray b = filled(basicFrame());
        QVERIFY(validateConfigResponse(b, cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        QVERIFY(!validateConfigResponse(b, cmd::GetExtRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        QByteArray lenMismatch = b;
        writeU16(lenMismatch, 2, 150);
        // With a fresh CRC, the length field of 150 against 148 real bytes is the one thing wrong.
        fillCrc(lenMismatch);
        QVERIFY(!validateConfigResponse(lenMismatch, cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        QVERIFY(!validateConfigResponse(filled(b.left(147)), cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        QByteArray bad = b;
        // One flipped bit in the body, with the stored CRC left alone.
        bad[60] = char(bad[60] ^ 1);
        QVERIFY(!validateConfigResponse(bad, cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        // Empty data is refused even when the minimum length given is 0.
        QVERIFY(!validateConfigResponse(QByteArray(), cmd::GetBasicRsp, 0));
    }

    // Encodes one configuration into four frames, decodes them and expects the same keys and
    // values back.
    void encodersRoundTrip()
    {
        const QVariantMap c = sampleConfig();
        const QByteArray basic = encodeBasicResponse(c);
        const QByteArray ext = encodeExtResponse(c);
        const QByteArray ele = encodeEleLutResponse(c);
        const QByteArray eui = encodeEuiResponse(c);
        QCOMPARE(basic.size(), 148);
        QCOMPARE(ext.size(), 244);
        QCOMPARE(ele.size(), 184);
        QCOMPARE(eui.size(), 16);
        QVERIFY(validateConfigResponse(basic, cmd::GetBasicRsp, minimumLengthForCommand(cmd::GetBasicRsp)));
        QVERIFY(validateConfigResponse(ext, cmd::GetExtRsp, minimumLengthForCommand(cmd::GetExtRsp)));
        QVERIFY(frameCrcOk(eui));

        QVariantMap m = buildConfigMap(basic, ext);
        QVERIFY(!m.isEmpty());
        QVERIFY(mergeElevationLut(ele, m));
        QCOMPARE(euiHexFromFrameForTest(eui), c.value(QStringLiteral("euiHex")).toString());
        // buildConfigMap() does not deliver the EUI, so it is added by hand to make the key sets
        // comparable.
        m[QStringLiteral("euiHex")] = c.value(QStringLiteral("euiHex"));
        QCOMPARE(m.value(QStringLiteral("buildDateText")).toString(), QStringLiteral("2025/12/31"));

        QVariantMap expected = c;
        // The raw build bytes go in, but their text form comes out.
        expected.remove(QStringLiteral("buildTime"));
        expected[QStringLiteral("buildDateText")] = QStringLiteral("2025/12/31");
        // QMap returns its keys sorted, so the two lists can be compared directly. This catches
        // extra keys, which the loop over the expected map would not notice.
        QCOMPARE(QStringList(m.keys()), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(m.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // Checks the stored types separately, because comparing two QVariants converts between number
    // types and would accept an int where a uint is due.
    void everyKeyHasItsValueType()
    {
        const QVariantMap c = sampleConfig();
        QVariantMap m = buildConfigMap(encodeBasicResponse(c), encodeExtResponse(c));
        QVERIFY(mergeElevationLut(encodeEleLutResponse(c), m));

        const QStringList uintKeys{QStringLiteral("rxAntDelay"), QStringLiteral("txAntDelay"),
                                   QStringLiteral("rangingTimeInterval"), QStringLiteral("retryBackoffMaxMs"),
                                   QStringLiteral("dstwrRespTimeDelay")};
        const QStringList stringKeys{QStringLiteral("firmwareVersion"), QStringLiteral("buildDateText"),
                                     QStringLiteral("nStsKeyHex"), QStringLiteral("nStsIvHex")};
        const QMap<QString, int> intListKeys{{QStringLiteral("nRfGainOffset"), 4}, {QStringLiteral("rssiLutMixer"), 5},
                                             {QStringLiteral("rssiLutS1"), 3}, {QStringLiteral("rssiLutS2"), 3},
                                             {QStringLiteral("rssiLutS3"), 3}};
        // The entry keys must be listed alphabetically, as QMap::keys() returns them. A new key in
        // the map has to be added to one of these groups.
        const QMap<QString, QStringList> mapListKeys{
            {QStringLiteral("targets"), {QStringLiteral("mac"), QStringLiteral("preambleIndex"), QStringLiteral("reserved")}},
            {QStringLiteral("aoaLut"), {QStringLiteral("angle"), QStringLiteral("deltaPhase"), QStringLiteral("reserved")}},
            {QStringLiteral("eleLut"), {QStringLiteral("angleX100"), QStringLiteral("deltaPhase"), QStringLiteral("reserved")}}};
        const QStringList intKeys{
            QStringLiteral("flashConfigEnable"), QStringLiteral("deviceType"), QStringLiteral("initMacAddr"),
            QStringLiteral("respMacAddr"), QStringLiteral("maxRespNumber"), QStringLiteral("rxAntIdA"),
            QStringLiteral("rxAntIdB"), QStringLiteral("rxAntIdC"), QStringLiteral("rxAntIdD"), QStringLiteral("rxAntId"),
            QStringLiteral("switchAnt0Io"), QStringLiteral("switchAnt0Polarity"), QStringLiteral("uartProtocolVersion"),
            QStringLiteral("txPower"), QStringLiteral("nChannel"), QStringLiteral("nPreambleIndex"),
            QStringLiteral("nPreambleLen"), QStringLiteral("nSfdType"), QStringLiteral("dataRate"),
            QStringLiteral("nStsMode"), QStringLiteral("stsSegmentNbr"), QStringLiteral("stsSegmentLen"),
            QStringLiteral("n38p4TuneC0"), QStringLiteral("n38p4TuneCoarse"), QStringLiteral("antDelayVersion"),
            QStringLiteral("rssiLutLna"), QStringLiteral("rssiLutReserved"), QStringLiteral("nAoaLutEntryCnt"),
            QStringLiteral("filterCoeffX1000"), QStringLiteral("nEleLutEntryCnt")};

        QStringList expectedKeys = uintKeys + stringKeys + intKeys + intListKeys.keys() + mapListKeys.keys();
        // The groups are joined in an arbitrary order, so sorting is needed to match the order of
        // m.keys().
        expectedKeys.sort();
        QCOMPARE(QStringList(m.keys()), expectedKeys);
        for (const QString &k : uintKeys)
            QVERIFY2(m.value(k).typeId() == QMetaType::UInt, qPrintable(k));
        for (const QString &k : stringKeys)
            QVERIFY2(m.value(k).typeId() == QMetaType::QString, qPrintable(k));
        for (const QString &k : intKeys)
            QVERIFY2(m.value(k).typeId() == QMetaType::Int, qPrintable(k));
        for (auto it = intListKeys.cbegin(); it != intListKeys.cend(); ++it) {
            const QVariant v = m.value(it.key());
            QVERIFY2(v.typeId() == QMetaType::QVariantList, qPrintable(it.key()));
            QCOMPARE(v.toList().size(), it.value());
            for (const QVariant &e : v.toList())
                QVERIFY2(e.typeId() == QMetaType::Int, qPrintable(it.key()));
        }
        for (auto it = mapListKeys.cbegin(); it != mapListKeys.cend(); ++it) {
            const QVariant v = m.value(it.key());
            QVERIFY2(v.typeId() == QMetaType::QVariantList, qPrintable(it.key()));
            QCOMPARE(v.toList().size(), it.key() == QLatin1String("targets") ? 15 : 21);
            for (const QVariant &e : v.toList()) {
                QVERIFY2(e.typeId() == QMetaType::QVariantMap, qPrintable(it.key()));
                const QVariantMap entry = e.toMap();
                QCOMPARE(QStringList(entry.keys()), it.value());
                for (const QVariant &x : entry)
                    QVERIFY2(x.typeId() == QMetaType::Int, qPrintable(it.key()));
            }
        }
    }

    void encoderTargetCount()
    {
        QVariantMap c = sampleConfig();
        // The list still holds 15 targets, so the 3 found in both frames comes from this key and
        // not from the list size.
        c[QStringLiteral("targetCount")] = 3;
        QCOMPARE(getField(encodeExtResponse(c), cmd::GetExtRsp, QLatin1String("targetCount")), qint64(3));
        QCOMPARE(getField(encodeBasicResponse(c), cmd::GetBasicRsp, QLatin1String("targetCount")), qint64(3));
        // Absent keys encode as 0.
        const QByteArray empty = encodeBasicResponse({});
        // Bytes 5 to 145 are everything between the command byte and the CRC at 146.
        QCOMPARE(empty.mid(5, 141), QByteArray(141, '\0'));
    }

private:
    // Reads the eight bytes after the command in frame order as upper-case hex, independently of
    // the code under test.
    static QString euiHexFromFrameForTest(const QByteArray &f)
    {
        return QString::fromLatin1(f.mid(5, 8).toHex().toUpper());
    }
};

QTEST_GUILESS_MAIN(TestConfigMap)
#include "tst_configmap.moc"
