/*
 * Tests the description of a frame as a QVariantMap: general facts such as length, command and
 * CRC, a list of rows with name, type, value and note, and a hex dump. buildFrameInfo() describes
 * a single frame and serves as the reference for FrameInfoBuilder, which reuses parts of earlier
 * results across a stream and must still give equal maps. A second theme is masking: key bytes
 * must not appear in clear in a row or in the dump. The helpers at the top pick rows and text out
 * of the map.
 */
#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/frameinfo.h"
#include "link/hextext.h"
#include "link/layouts.h"
#include "link/stsmask.h"

#include <QTest>
#include <QVariantList>

using namespace uwb;

namespace {

// Takes the command from byte 4 and the CRC facts from the frame itself. The frame must have at
// least 5 bytes, so tests with shorter input call buildFrameInfo() directly.
QVariantMap infoOf(const QByteArray &frame)
{
    return buildFrameInfo(frame, quint8(frame.at(4)), storedCrc(frame), computedCrc(frame), frameCrcOk(frame));
}

QVariantList rowsOf(const QVariantMap &info) { return info.value(QStringLiteral("fields")).toList(); }

// Returns the first row with this name, or an empty map when there is none.
QVariantMap rowNamed(const QVariantMap &info, const QString &name)
{
    for (const QVariant &r : rowsOf(info)) {
        if (r.toMap().value(QStringLiteral("name")).toString() == name)
            return r.toMap();
    }
    return {};
}

// Keeps the order of the rows, so a comparison with a list checks their sequence as well.
QStringList rowNames(const QVariantMap &info)
{
    QStringList names;
    for (const QVariant &r : rowsOf(info))
        names << r.toMap().value(QStringLiteral("name")).toString();
    return names;
}

// Fills the CRC in a copy, after the caller has made its other edits.
QByteArray filled(QByteArray f)
{
    fillCrc(f);
    return f;
}

// Everything the map carries as text, for "the key appears nowhere" checks.
QString allText(const QVariant &v)
{
    // Walks nested maps and lists down to their values. Map keys are part of the text too, so a
    // key leaking through a name would also be found.
    if (v.typeId() == QMetaType::QVariantMap) {
        QString s;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            s += it.key() + QLatin1Char('=') + allText(it.value()) + QLatin1Char('\n');
        return s;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QString s;
        for (const QVariant &e : v.toList())
            s += allText(e);
        return s;
    }
    return v.toString();
}

// Sixteen test bytes for the key field. The checks for "C0 FF EE" look for the first three of
// them, which catches a partly masked key.
const QByteArray kKey = QByteArray::fromHex("C0FFEE0123456789ABCDEF9876543210");

// Builds the key as the dumps would print it, in upper-case hex, either with a separator between
// the bytes or, with 0, without one.
QString keyPattern(char sep)
{
    QString s;
    for (int i = 0; i < kKey.size(); ++i) {
        if (i && sep)
            s += QLatin1Char(sep);
        s += QString::asprintf("%02X", quint8(kKey.at(i)));
    }
    return s;
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name. Expected values are mostly
// fixed texts in the first half and the output of buildFrameInfo() in the builder tests.
class TestFrameInfo : public QObject
{
    Q_OBJECT

private slots:
    void shortEightByteFrame()
    {
        // The last two bytes are room for the CRC, which filled() overwrites.
        const QByteArray f = filled(QByteArray::fromHex("A55A08000100 0000"));
        const QVariantMap info = infoOf(f);
        // Command 0x01 is known, but 8 bytes are too few for its structure, so the frame is shown
        // with a raw payload and a "(short)" mark.
        QCOMPARE(info.value(QStringLiteral("structName")).toString(), QStringLiteral("UwbTxFrame_Typedef (short)"));
        QCOMPARE(rowNames(info), QStringList({"Header[2]", "PayloadLen", "Cmd", "Payload", "CRC16"}));
        QCOMPARE(rowNamed(info, "Header[2]").value("value").toString(), QStringLiteral("A5 5A"));
        QCOMPARE(rowNamed(info, "PayloadLen").value("value").toString(), QStringLiteral("0x0008 (8)"));
        QCOMPARE(rowNamed(info, "Cmd").value("value").toString(), QStringLiteral("0x01"));
        const QVariantMap payload = rowNamed(info, "Payload");
        // What remains for the payload is 8 bytes less 5 before it and 2 for the CRC, so one byte.
        QCOMPARE(payload.value("type").toString(), QStringLiteral("quint8[1]"));
        QCOMPARE(payload.value("value").toString(), QStringLiteral("00"));
        QCOMPARE(payload.value("note").toString(), QString());
        const QVariantMap crc = rowNamed(info, "CRC16");
        QCOMPARE(crc.value("type").toString(), QStringLiteral("quint16"));
        const quint16 c = computedCrc(f);
        QCOMPARE(crc.value("value").toString(), QString::asprintf("0x%04X (%u)", c, c));
        // The row value is the CRC found in the frame, and the note holds the calculated one.
        QCOMPARE(crc.value("note").toString(), QString::asprintf("calc=0x%04X", c));
        QCOMPARE(info.value("length").toLongLong(), 8);
        QCOMPARE(info.value("cmd").toInt(), 1);
        QVERIFY(info.value("crcOk").toBool());
        QCOMPARE(info.value("crcInText").toString(), QString::asprintf("0x%04X", c));
        QCOMPARE(info.value("rawHex").toString(), QString::fromLatin1(f.toHex(' ').toUpper()));
    }

    // One frame for each way of describing it: full structure, short, unknown command, and full
    // structure with a bad CRC. The form of the map must be the same for them all.
    void keysAndValueTypes_data()
    {
        QTest::addColumn<QByteArray>("frame");
        RangingSample s;
        s.myMac = 0x12AB;
        QTest::newRow("ranging") << encodeRangingFrame(s);
        QTest::newRow("short") << filled(QByteArray::fromHex("A55A08000100 0000"));
        QTest::newRow("unknown") << buildFrame(0x85, QByteArray::fromHex("0102AB"));
        QByteArray badCrc = filled(blankFrame(cmd::GetExtRsp));
        // Flips a bit after the CRC was filled, so the stored CRC no longer fits.
        badCrc[10] = char(badCrc[10] ^ 0x40);
        QTest::newRow("ext, bad crc") << badCrc;
    }
    void keysAndValueTypes()
    {
        QFETCH(QByteArray, frame);
        const QVariantMap info = infoOf(frame);
        // The keys come out of the QMap in alphabetical order, so the expected list has to be
        // written that way.
        QCOMPARE(QStringList(info.keys()),
                 QStringList({"cmd", "crcCalc", "crcCalcText", "crcIn", "crcInText", "crcOk", "fields", "length",
                              "rawHex", "structName"}));
        QCOMPARE(info.value("structName").typeId(), QMetaType::QString);
        QCOMPARE(info.value("cmd").typeId(), QMetaType::Int);
        QCOMPARE(info.value("length").typeId(), QMetaType::LongLong);
        QCOMPARE(info.value("crcOk").typeId(), QMetaType::Bool);
        QCOMPARE(info.value("crcIn").typeId(), QMetaType::Int);
        QCOMPARE(info.value("crcCalc").typeId(), QMetaType::Int);
        QCOMPARE(info.value("crcInText").typeId(), QMetaType::QString);
        QCOMPARE(info.value("crcCalcText").typeId(), QMetaType::QString);
        QCOMPARE(info.value("rawHex").typeId(), QMetaType::QString);
        QCOMPARE(info.value("fields").typeId(), QMetaType::QVariantList);
        QCOMPARE(info.value("crcOk").toBool(), frameCrcOk(frame));
        QCOMPARE(info.value("crcIn").toInt(), int(storedCrc(frame)));
        QCOMPARE(info.value("crcCalc").toInt(), int(computedCrc(frame)));
        for (const QVariant &r : rowsOf(info)) {
            QCOMPARE(r.typeId(), QMetaType::QVariantMap);
            const QVariantMap row = r.toMap();
            QCOMPARE(QStringList(row.keys()), QStringList({"name", "note", "type", "value"}));
            // The row entries are strings throughout, numbers included, because the values are
            // formatted before they reach the map.
            for (const QVariant &v : row)
                QCOMPARE(v.typeId(), QMetaType::QString);
        }
    }

    // A command without a known structure gets the same five rows as a short frame, but no
    // "(short)" mark in the name.
    void unknownCommand()
    {
        const QByteArray f = buildFrame(0x85, QByteArray::fromHex("0102AB"));
        const QVariantMap info = infoOf(f);
        QCOMPARE(info.value("structName").toString(), QStringLiteral("UnknownFrame"));
        QCOMPARE(rowNames(info), QStringList({"Header[2]", "PayloadLen", "Cmd", "Payload", "CRC16"}));
        QCOMPARE(rowNamed(info, "Payload").value("value").toString(), QStringLiteral("01 02 AB"));
        QCOMPARE(rowNamed(info, "Payload").value("type").toString(), QStringLiteral("quint8[3]"));
        QCOMPARE(info.value("cmd").toInt(), 0x85);
    }

    void rangingRows()
    {
        RangingSample s;
        s.myMac = 0x12AB; s.peerMac = 0x00CD; s.distanceCm = -1; s.errorCode = 0x0028;
        // Negative numbers and a preamble byte above 127 show which fields are printed as signed
        // and which are not.
        s.angleRespAzimuth = -4500; s.rssiX100 = -8000; s.frameCount = 7; s.preambleIndex = 0xF6;
        QByteArray f = encodeRangingFrame(s);
        f[20] = char(f[20] ^ 0x01); // bad CRC: rows still decoded
        const QVariantMap info = infoOf(f);
        QCOMPARE(info.value("structName").toString(), QStringLiteral("UwbTxFrame_Typedef"));
        QVERIFY(!info.value("crcOk").toBool());
        QCOMPARE(rowNames(info),
                 QStringList({"Header[2]", "PayloadLen", "Cmd", "DeviceType", "MyMac", "Mac", "preambleIndex",
                              "reserved1", "distance_cm", "ErrorCode", "Angle_RespAzimuth", "Angle_RespElevation",
                              "Angle_InitAzimuth", "Angle_InitElevation", "rssi_dbm_x100", "FramCount",
                              "reserved2[1]", "CRC16"}));
        // Addresses use the prefix 0X with a capital letter, while other hex values use 0x.
        QCOMPARE(rowNamed(info, "MyMac").value("value").toString(), QStringLiteral("0X12AB"));
        QCOMPARE(rowNamed(info, "MyMac").value("type").toString(), QStringLiteral("quint16"));
        QCOMPARE(rowNamed(info, "Mac").value("value").toString(), QStringLiteral("0X00CD"));
        QVERIFY(info.value("crcInText").toString().startsWith(QLatin1String("0x")));
        // The type column says qint32, but the value is printed as its unsigned bit pattern, so -1
        // appears as 4294967295.
        QCOMPARE(rowNamed(info, "distance_cm").value("value").toString(), QStringLiteral("0xFFFFFFFF (4294967295)"));
        QCOMPARE(rowNamed(info, "distance_cm").value("type").toString(), QStringLiteral("qint32"));
        QCOMPARE(rowNamed(info, "ErrorCode").value("value").toString(), QStringLiteral("0x0028 (40)"));
        QCOMPARE(rowNamed(info, "Angle_RespAzimuth").value("value").toString(), QStringLiteral("-4500"));
        QCOMPARE(rowNamed(info, "rssi_dbm_x100").value("value").toString(), QStringLiteral("-8000"));
        // Here 0xF6 is printed unsigned. The same byte in a target entry of the ext response is
        // printed as -10, see targetNotes().
        QCOMPARE(rowNamed(info, "preambleIndex").value("value").toString(), QStringLiteral("246"));
        QCOMPARE(rowNamed(info, "reserved1").value("value").toString(), QStringLiteral("0x00"));
        // A one-element array keeps the array form, so its value is "00" where the single byte
        // reserved1 gives "0x00".
        QCOMPARE(rowNamed(info, "reserved2[1]").value("type").toString(), QStringLiteral("quint8[1]"));
        QCOMPARE(rowNamed(info, "reserved2[1]").value("value").toString(), QStringLiteral("00"));
        QCOMPARE(rowNamed(info, "CRC16").value("value").toString(),
                 QString::asprintf("0x%04X (%u)", storedCrc(f), storedCrc(f)));
    }

    void extRowsAndLists()
    {
        RangingExtValues v;
        // Index 1 lands in the frame3 block, in the first of its four slots, as the expected "1,
        // 0, 0, 0" and "-5, 0, 0, 0" show.
        v.rawRssiX100 = -100; v.custValid[1] = true; v.custDeltaPhase[1] = -5;
        QByteArray f = encodeRangingExtFrame(v);
        // Writes the second element of the list at 72 + 32 = 104, so bytes 106 and 107. 0xFF9C is
        // -100 as a signed 16-bit number.
        writeU16(f, 72 + 32 + 2, 0xFF9C); // frame3 rssiSegDbmX100[1] = -100
        fillCrc(f);
        const QVariantMap info = infoOf(f);
        const QStringList names = rowNames(info);
        // Three leading rows, two single fields, nine rows for each of the two detail blocks, one
        // reserved row and the CRC: 25 in all.
        QCOMPARE(names.size(), 3 + 2 + 9 + 9 + 1 + 1);
        QCOMPARE(names.at(5), QStringLiteral("frame1RxDetail.rawAzimuthQ14"));
        QCOMPARE(names.at(names.size() - 2), QStringLiteral("reserved1[2]"));
        QCOMPARE(rowNamed(info, "frame3RxDetail.rssiSegDbmX100[4]").value("value").toString(),
                 QStringLiteral("0, -100, 0, 0"));
        QCOMPARE(rowNamed(info, "frame3RxDetail.rssiSegDbmX100[4]").value("type").toString(),
                 QStringLiteral("qint16[4]"));
        QCOMPARE(rowNamed(info, "frame3RxDetail.custDeltaPhaseValid[4]").value("value").toString(),
                 QStringLiteral("1, 0, 0, 0"));
        QCOMPARE(rowNamed(info, "frame3RxDetail.custDeltaPhase[4]").value("value").toString(),
                 QStringLiteral("-5, 0, 0, 0"));
    }

    // The marked counts are the smaller of the count in the frame and the table size, so 20
    // targets mark 15 entries and 30 angles mark 21.
    void targetNotes_data()
    {
        QTest::addColumn<int>("targetCount");
        QTest::addColumn<int>("aoaCount");
        QTest::addColumn<int>("marked");
        QTest::addColumn<int>("aoaMarked");
        QTest::newRow("20 targets") << 20 << 30 << 15 << 21;
        QTest::newRow("none") << 0 << 0 << 0 << 0;
        QTest::newRow("3 targets") << 3 << 5 << 3 << 5;
    }
    // Rows of table entries that the count field covers carry a note. The other entries are still
    // listed, but without it.
    void targetNotes()
    {
        QFETCH(int, targetCount);
        QFETCH(int, aoaCount);
        QFETCH(int, marked);
        QFETCH(int, aoaMarked);
        QByteArray f = blankFrame(cmd::GetExtRsp);
        writeU8(f, 8, quint32(targetCount));
        writeU8(f, 9, quint32(aoaCount));
        writeU16(f, 6, 0x12AB);
        // Byte 12 + 4 + 2 = 18 is the preamble index of target 1, and 0xF6 is -10 as a signed
        // byte.
        writeU8(f, 12 + 4 * 1 + 2, 0xF6);
        fillCrc(f);
        const QVariantMap info = infoOf(f);
        int targetNotes = 0, aoaNotes = 0;
        for (const QVariant &r : rowsOf(info)) {
            const QVariantMap m = r.toMap();
            const QString note = m.value("note").toString();
            if (note == QString::fromUtf8("targetCount内")) {
                ++targetNotes;
                QVERIFY(m.value("name").toString().startsWith(QLatin1String("targets[")));
            } else if (note == QString::fromUtf8("nAoaLutEntryCnt内")) {
                ++aoaNotes;
            }
        }
        // Each table entry takes three rows, so 3 targets give 9 notes.
        QCOMPARE(targetNotes, marked * 3);
        QCOMPARE(aoaNotes, aoaMarked * 3);
        QCOMPARE(rowNamed(info, "targets[1].preambleIndex").value("value").toString(), QStringLiteral("-10"));
        QCOMPARE(rowNamed(info, "targets[1].preambleIndex").value("type").toString(), QStringLiteral("qint8"));
        QCOMPARE(rowNamed(info, "targets[14].reserved").value("value").toString(), QStringLiteral("0x00"));
        QCOMPARE(rowNamed(info, "MyMac").value("value").toString(), QStringLiteral("0X12AB"));
        // 15 targets and 21 angles with three rows each make 45 and 63. With 3 leading rows, 5
        // single fields, one more row and the CRC that is 118, whatever the counts say.
        QCOMPARE(rowsOf(info).size(), 3 + 5 + 45 + 63 + 1 + 1);
        QVERIFY(!rowNamed(info, "stAoaLutTbl[20].deltaPhase").isEmpty());
    }

    // With a count of 30 the last row, index 20, is still marked. With a count of 2 the marks end
    // after index 1.
    void eleNotes()
    {
        QByteArray f = blankFrame(cmd::GetEleLutRsp);
        writeU8(f, 8, 30);
        fillCrc(f);
        const QVariantMap info = infoOf(f);
        QCOMPARE(rowNamed(info, "stEleLutTbl[20].angleX100").value("note").toString(),
                 QString::fromUtf8("nEleLutEntryCnt内"));
        writeU8(f, 8, 2);
        fillCrc(f);
        const QVariantMap two = infoOf(f);
        QCOMPARE(rowNamed(two, "stEleLutTbl[1].deltaPhase").value("note").toString(),
                 QString::fromUtf8("nEleLutEntryCnt内"));
        QCOMPARE(rowNamed(two, "stEleLutTbl[2].angleX100").value("note").toString(), QString());
    }

    // 148 is the exact size of the structure; 150 adds two bytes before the CRC, which must
    // neither shift a field nor unmask the key.
    void basicRowsAndKeyMasked_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("148") << 148;
        QTest::newRow("150") << 150;
    }
    void basicRowsAndKeyMasked()
    {
        QFETCH(int, size);
        QByteArray f = blankFrame(cmd::GetBasicRsp);
        f.replace(10, 3, QByteArray::fromHex("020001"));
        f.replace(14, 4, QByteArray::fromHex("E9070C1F"));
        writeU32(f, 20, 0xFFFFFFFFu);
        writeU8(f, 48, 0xF4);
        // The key occupies bytes 57 to 72.
        f.replace(57, 16, kKey);
        f.replace(89, 4, QByteArray::fromHex("FF01FE02"));
        writeU16(f, 142, 1000);
        if (size > 148) {
            // The filler goes in at 146, where the CRC starts, so the fields before it keep their
            // offsets. The length field must follow before the CRC is calculated.
            f.insert(146, QByteArray(size - 148, '\x5A'));
            writeU16(f, 2, quint32(size));
        }
        fillCrc(f);
        const QVariantMap info = infoOf(f);
        QCOMPARE(info.value("structName").toString(), QStringLiteral("UwbGetMsgRspBasic_Typedef"));
        // The row count is the same for both sizes, so filler bytes do not get a row of their own.
        QCOMPARE(rowsOf(info).size(), 3 + 50 + 1);
        QCOMPARE(rowNamed(info, "Verson[3]").value("value").toString(), QStringLiteral("02 00 01 (2.0.1)"));
        QCOMPARE(rowNamed(info, "BuildTime[4]").value("value").toString(), QStringLiteral("E9 07 0C 1F (2025/12/31)"));
        QCOMPARE(rowNamed(info, "rxAntDelay").value("value").toString(), QStringLiteral("0xFFFFFFFF (4294967295)"));
        QCOMPARE(rowNamed(info, "txPower").value("value").toString(), QStringLiteral("-12"));
        // FF 01 FE 02 is read as four signed bytes.
        QCOMPARE(rowNamed(info, "nRfGainOffset[4]").value("value").toString(), QStringLiteral("-1, 1, -2, 2"));
        QCOMPARE(rowNamed(info, "filterCoeffX1000").value("value").toString(), QStringLiteral("0x03E8 (1000)"));
        const QVariantMap keyRow = rowNamed(info, "nStsKey[16]");
        QCOMPARE(keyRow.value("type").toString(), QStringLiteral("quint8[16]"));
        QCOMPARE(keyRow.value("value").toString(), maskedStsKeyText());
        const QString raw = info.value("rawHex").toString();
        // Each byte takes three characters in the dump, two digits and a space, so byte 57 starts
        // at character 171.
        QCOMPARE(raw.mid(57 * 3, 5), QStringLiteral("** **"));
        // Masking keeps the length: two characters per byte and a space between bytes, with none
        // at the end.
        QCOMPARE(raw.size(), size * 3 - 1);
        const QString all = allText(info);
        // Both spellings are searched, since a leak might print the key with or without spaces.
        QVERIFY(!all.contains(keyPattern(' ')));
        QVERIFY(!all.contains(keyPattern(0)));
        QVERIFY(!all.contains(QStringLiteral("C0 FF EE")));
        QVERIFY(!frameHexMasked(f).contains(QStringLiteral("C0 FF EE")));
        QCOMPARE(frameHexMasked(f), raw);
    }

    // A basic response that is too short for its structure is shown as raw payload, and the key
    // bytes in it still have to be masked.
    void shortBasicPayloadMasked()
    {
        QByteArray f = blankFrame(cmd::GetBasicRsp).left(100);
        writeU16(f, 2, 100);
        f.replace(57, 16, kKey);
        fillCrc(f);
        const QVariantMap info = infoOf(f);
        QCOMPARE(info.value("structName").toString(), QStringLiteral("UwbGetMsgRspBasic_Typedef (short)"));
        const QString payload = rowNamed(info, "Payload").value("value").toString();
        // The payload text starts at byte 5, so the key begins at (57 - 5) * 3 = 156 and covers 16
        // * 3 - 1 = 47 characters.
        QCOMPARE(payload.mid((57 - 5) * 3, 47), maskedStsKeyText());
        QVERIFY(!allText(info).contains(QStringLiteral("C0 FF EE")));
        // A frame cut off inside the key: what is present is masked.
        QByteArray cut = f.left(62);
        // The cut leaves bytes 57 to 61, and the CRC then takes 60 and 61, so three key bytes
        // remain to be masked.
        writeU16(cut, 2, 62);
        fillCrc(cut);
        QVERIFY(!allText(infoOf(cut)).contains(QStringLiteral("C0 FF")));
    }

    // A line that hands the tool's own SET_STS_KEY_IV back (loop-back plug, echoing adapter)
    // delivers the key as an unknown frame: its key bytes are masked too, the IV is not.
    void echoedKeyWriteMasked()
    {
        const QByteArray iv = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10");
        // The payload is 16 key bytes, 16 IV bytes and a zero, 33 in all. With 5 bytes before it
        // and 2 for the CRC the frame has 40 = 0x28 bytes.
        const QByteArray f = buildFrame(cmd::SetStsKeyIv, kKey + iv + QByteArray(1, '\0'));
        const QVariantMap info = infoOf(f);
        QCOMPARE(info.value("structName").toString(), QStringLiteral("UnknownFrame"));
        const QString payload = rowNamed(info, "Payload").value("value").toString();
        // The key fills the first 47 characters of the payload text and a space follows, so the IV
        // starts at 48.
        QCOMPARE(payload.left(47), maskedStsKeyText());
        QCOMPARE(payload.mid(48, 47), QString::fromLatin1(iv.toHex(' ').toUpper()));
        const QString raw = info.value("rawHex").toString();
        // Five bytes with a space after each make 15 characters, so the masked key follows
        // directly.
        QCOMPARE(raw.left(15), QStringLiteral("A5 5A 28 00 08 "));
        QCOMPARE(raw.mid(15, 47), maskedStsKeyText());
        QVERIFY(!allText(info).contains(QStringLiteral("C0 FF EE")));
        QCOMPARE(frameHexMasked(f), raw);
        QVERIFY(!maskStsKeyForDisplay(f).contains(kKey.left(3)));
        // The key ends at 5 + 16 = 21, and from there on the bytes are untouched.
        QCOMPARE(maskStsKeyForDisplay(f).mid(21), f.mid(21));
        // Frames of commands without a key are shown as they are.
        const QByteArray other = buildFrame(0x85, kKey);
        // The same key bytes pass through unmasked here, because the command decides what is
        // masked and not the content.
        QCOMPARE(maskStsKeyForDisplay(other), other);
        QCOMPARE(frameHexMasked(other), QString::fromLatin1(other.toHex(' ').toUpper()));
    }

    // Covers the remaining structures, each with a format of its own, such as reserved bytes as a
    // spaced list and the EUI as one unbroken upper-case hex string.
    void otherStructures()
    {
        const QVariantMap rsp = infoOf(encodeSetResponse(0x0E, 2));
        QCOMPARE(rowNames(rsp), QStringList({"Header[2]", "PayloadLen", "Cmd", "ResponseCmd", "Status", "reserved[3]",
                                             "CRC16"}));
        QCOMPARE(rowNamed(rsp, "ResponseCmd").value("value").toString(), QStringLiteral("0x0E"));
        QCOMPARE(rowNamed(rsp, "reserved[3]").value("value").toString(), QStringLiteral("00 00 00"));

        QByteArray eui = blankFrame(cmd::GetEuiRsp);
        eui.replace(5, 8, QByteArray::fromHex("0123456789abcdef"));
        fillCrc(eui);
        QCOMPARE(rowNamed(infoOf(eui), "Eui[8]").value("value").toString(), QStringLiteral("0123456789ABCDEF"));

        const qint32 d[8] = {1, -2, 3, -4, 5, -6, 7, -8};
        const QVariantMap dbg = infoOf(encodeDebugFrame(d));
        QCOMPARE(rowNamed(dbg, "debugData7").value("value").toString(), QStringLiteral("-8"));
        // The eight debug values are rows of their own. Two more fields bring the structure to
        // ten, between the three leading rows and the CRC.
        QCOMPARE(rowsOf(dbg).size(), 3 + 10 + 1);
    }

    void builderOverAStreamGivesTheSameMapsAsSingleFrames()
    {
        // Mixed commands, values that change or repeat, short frames of a known command and bad
        // CRCs: each map is the one the frame yields on its own, whatever came before.
        QList<QByteArray> stream;
        // The values change at different rates: the peer address cycles through three, the frame
        // count holds for two frames, and the distance returns to 300 on every fourth. Some rows
        // can thus be reused while their neighbours change.
        for (int i = 0; i < 12; ++i) {
            RangingSample s;
            s.myMac = 0x2001;
            s.peerMac = quint16(0x1001 + i % 3);
            s.distanceCm = 300 + (i % 4 == 0 ? 0 : i);
            s.angleRespAzimuth = i % 2 ? 1500 : -1500;
            s.frameCount = quint8(i / 2);
            QByteArray f = encodeRangingFrame(s);
            if (i == 5)
                f[20] = char(f[20] ^ 0x01);
            stream << f;
            if (i % 4 == 1) {
                RangingExtValues v;
                v.rawRssiX100 = qint16(-100 * i);
                stream << encodeRangingExtFrame(v);
            }
            if (i == 7) {
                // A cut frame of a known command, followed by an unknown one, makes the builder
                // switch layouts in mid-stream.
                stream << f.left(12);                                   // short ranging frame
                stream << buildFrame(0x85, QByteArray::fromHex("0102AB")); // unknown command
            }
        }
        // The first frame comes again at the end, after the builder has handled all the others.
        stream << stream.first();
        // One builder for the whole stream is essential, because a new one for each frame would
        // have no earlier rows to confuse.
        FrameInfoBuilder builder;
        for (const QByteArray &f : std::as_const(stream)) {
            const quint8 cmd = quint8(f.at(4));
            const bool ok = storedCrc(f) == computedCrc(f);
            QCOMPARE(builder.build(f, cmd, storedCrc(f), computedCrc(f), ok),
                     buildFrameInfo(f, cmd, storedCrc(f), computedCrc(f), ok));
        }
    }

    // Rows are shared by their bytes across frames: a byte that changes anywhere in a frame must
    // show in the next map, and a value seen before (even one pushed out of the shared rows) must
    // come back as it was.
    void builderFollowsEveryChangedByte_data()
    {
        QTest::addColumn<QByteArray>("base");
        RangingSample s;
        s.myMac = 0x2001;
        s.peerMac = 0x1002;
        s.distanceCm = 345;
        QTest::newRow("ranging") << encodeRangingFrame(s);
        RangingExtValues v;
        v.rawRssiX100 = -7100;
        QTest::newRow("ranging ext") << encodeRangingExtFrame(v);
        QByteArray ext = blankFrame(cmd::GetExtRsp);
        writeU8(ext, 8, 3);
        writeU8(ext, 9, 2);
        QTest::newRow("ext response") << filled(ext);
        const qint32 d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("debug") << encodeDebugFrame(d);
    }

    void builderFollowsEveryChangedByte()
    {
        QFETCH(QByteArray, base);
        FrameInfoBuilder builder;
        // Compares the builder with the single-frame function. It captures the builder by
        // reference, so what the builder remembers carries over from one call to the next.
        const auto check = [&builder](const QByteArray &f) {
            const quint8 cmd = quint8(f.at(4));
            const bool ok = storedCrc(f) == computedCrc(f);
            const QVariantMap fresh = buildFrameInfo(f, cmd, storedCrc(f), computedCrc(f), ok);
            const QVariantMap built = builder.build(f, cmd, storedCrc(f), computedCrc(f), ok);
            if (built != fresh)
                qWarning("first bytes %s", f.left(48).toHex(' ').constData());
            return built == fresh;
        };
        QVERIFY(check(base));
        // Every byte after the command, with the CRC left as it was (so also a bad CRC) and made good.
        for (int at = 5; at < base.size() - 2; ++at) {
            // Each change is applied to the base frame and not on top of the previous one. The
            // second 0x01 therefore brings back a value seen two steps earlier.
            for (const char delta : {'\x01', '\x80', '\x01', '\x7F'}) {
                QByteArray f = base;
                f[at] = char(f[at] ^ delta);
                QVERIFY2(check(f), qPrintable(QStringLiteral("byte %1").arg(at)));
                fillCrc(f);
                QVERIFY2(check(f), qPrintable(QStringLiteral("byte %1, CRC filled").arg(at)));
            }
            // Returning to the base must restore the old values after the changes made to this
            // byte.
            QVERIFY(check(base));
        }
        // More distinct values of one field than rows are kept, then the first ones again.
        for (int round = 0; round < 2; ++round) {
            // Twenty values of byte 6 go through in order. In the second round each returns after
            // the nineteen others have passed.
            for (int i = 0; i < 20; ++i) {
                QByteArray f = base;
                f[6] = char(i);
                fillCrc(f);
                QVERIFY2(check(f), qPrintable(QStringLiteral("value %1").arg(i)));
            }
        }
    }

    // The builder changes its last map in place for the next frame when nobody holds it any more;
    // a map, a row list, a row or a text that someone still holds never changes.
    void heldMapsNeverChange()
    {
        FrameInfoBuilder builder;
        QList<QByteArray> frames;
        QList<QVariantMap> held;
        QList<QVariantList> heldLists;
        QList<QVariantMap> heldRows;
        QStringList heldTexts;
        for (int i = 0; i < 60; ++i) {
            RangingSample s;
            s.peerMac = quint16(0x1001 + i % 3);
            s.distanceCm = 200 + i;
            s.frameCount = quint8(i);
            // Every tenth frame repeats the bytes of the one before. At i = 8 the whole map is
            // held, and i = 9 then sends the same frame again.
            const QByteArray f = i % 10 == 9 ? frames.last() : encodeRangingFrame(s);
            frames << f;
            // This local map goes away at the end of each pass, so what the next switch stores is
            // the one part that stays held.
            const QVariantMap info = builder.build(f, 0x01, storedCrc(f), computedCrc(f), true);
            // Hold different parts of different frames; drop the rest at once.
            switch (i % 4) {
            case 0: held << info; break;
            case 1: heldLists << info.value("fields").toList(); break;
            case 2: heldRows << rowNamed(info, "distance_cm"); break;
            case 3: heldTexts << info.value("crcInText").toString(); break;
            }
        }
        // Each container received every fourth frame, so it needs its own index. The switch below
        // must use the same i % 4 cases as the one above.
        int h = 0, l = 0, r = 0, t = 0;
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray &f = frames.at(i);
            // The references are made after all 60 builds, so a held part that was changed by any
            // later frame shows up here.
            const QVariantMap fresh = buildFrameInfo(f, 0x01, storedCrc(f), computedCrc(f), true);
            switch (i % 4) {
            case 0: QCOMPARE(held.at(h++), fresh); break;
            case 1: QCOMPARE(heldLists.at(l++), fresh.value("fields").toList()); break;
            case 2: QCOMPARE(heldRows.at(r++), rowNamed(fresh, "distance_cm")); break;
            case 3: QCOMPARE(heldTexts.at(t++), fresh.value("crcInText").toString()); break;
            }
        }
    }

    void builderSharesIdenticalFramesOnlyWhenAllInputsMatch()
    {
        RangingSample s;
        s.peerMac = 0x1003;
        s.distanceCm = 100;
        const QByteArray f = encodeRangingFrame(s);
        const quint16 in = storedCrc(f), calc = computedCrc(f);
        FrameInfoBuilder builder;
        const QVariantMap first = builder.build(f, 0x01, in, calc, true);
        // Repeating the call with equal inputs must give an equal map.
        QCOMPARE(builder.build(f, 0x01, in, calc, true), first);
        // The same bytes with other CRC facts, or cut as another command: not the shared map.
        QCOMPARE(builder.build(f, 0x01, in, quint16(calc ^ 1), false),
                 buildFrameInfo(f, 0x01, in, quint16(calc ^ 1), false));
        // Here just the flag differs, with both CRC values unchanged, so it has to count as an
        // input of its own.
        QCOMPARE(builder.build(f, 0x01, in, calc, false), buildFrameInfo(f, 0x01, in, calc, false));
        // The bytes stay the same, with 0x01 still at position 4; only the command argument
        // differs. Comparing the frame bytes alone would wrongly return the earlier map.
        QCOMPARE(builder.build(f, 0xFF, in, calc, true), buildFrameInfo(f, 0xFF, in, calc, true));
        QCOMPARE(builder.build(f, 0x81, in, calc, true), buildFrameInfo(f, 0x81, in, calc, true));
        // The first description must come back intact after the variants.
        QCOMPARE(builder.build(f, 0x01, in, calc, true), first);
        // A frame whose bytes change after it was built (a reused buffer) is not taken for the old one.
        QByteArray reused = f;
        builder.build(reused, 0x01, in, calc, true);
        // The command and the CRC arguments stay as they were, so nothing but the changed byte can
        // tell the two calls apart.
        reused[12] = char(reused[12] + 1);
        QCOMPARE(builder.build(reused, 0x01, in, calc, true), buildFrameInfo(reused, 0x01, in, calc, true));
    }

    void builderNeverKeepsOrShowsTheKey()
    {
        // Key frames of changing keys through one builder: every map is the single-frame map, and
        // no key appears in any map in clear.
        FrameInfoBuilder builder;
        for (int i = 0; i < 4; ++i) {
            QByteArray f = blankFrame(cmd::GetBasicRsp);
            QByteArray key = kKey;
            // The first key byte runs from C0 to C3, so each pass has a new key and the rest of it
            // stays the same.
            key[0] = char(key[0] + i);
            f.replace(57, 16, key);
            fillCrc(f);
            // The second pass sends an identical frame, so a result taken over from the first pass
            // must be masked as well.
            for (int repeat = 0; repeat < 2; ++repeat) {
                const QVariantMap info = builder.build(f, 0x82, storedCrc(f), computedCrc(f), true);
                QCOMPARE(info, infoOf(f));
                const QString text = allText(info);
                QVERIFY(!text.contains(QString::fromLatin1(key.toHex(' ').toUpper())));
                QVERIFY(!text.contains(QString::fromLatin1(key.toHex().toUpper())));
            }
        }
    }

    // Tries each combination of start, count and mask range on 12 bytes: 90 ranges times 14 mask
    // starts and 15 mask ends, with and without a separator, so 37800 cases.
    void hexDumpsMaskExactlyTheirRange()
    {
        const QByteArray data = QByteArray::fromHex("00 0F A5 5A FF 10 7E 80 01 C3 3C 99");
        for (const char sep : {' ', '\0'}) {
            for (int from = 0; from < data.size(); ++from) {
                for (int count = 0; from + count <= data.size(); ++count) {
                    // The mask limits go beyond the data on both sides, and the start may lie
                    // behind the end. Such ranges mask what they overlap, or nothing.
                    for (int maskFrom = -1; maskFrom <= data.size(); ++maskFrom) {
                        for (int maskTo = -1; maskTo <= data.size() + 1; ++maskTo) {
                            // The leading "x" stands for text already in the string. appendBytes()
                            // must keep it and must not put a separator between it and the first
                            // byte.
                            QString expected = QStringLiteral("x");
                            for (int i = from; i < from + count; ++i) {
                                if (sep && i > from)
                                    expected += QLatin1Char(sep);
                                // The mask includes its start but not its end, and both count from
                                // the beginning of the data, not from the first byte printed.
                                expected += i >= maskFrom && i < maskTo
                                    ? QStringLiteral("**")
                                    : QString::asprintf("%02X", quint8(data.at(i)));
                            }
                            QString out = QStringLiteral("x");
                            hextext::appendBytes(out, data.constData(), from, count, sep, maskFrom, maskTo);
                            if (out != expected)
                                QFAIL(qPrintable(QStringLiteral("%1 %2 %3 %4: %5").arg(from).arg(count).arg(maskFrom).arg(maskTo).arg(out)));
                        }
                    }
                }
            }
        }
    }

    // Lengths 0 to 7 lie below the smallest valid frame of 8 bytes, so there may be no command
    // byte and no room for a CRC. The command and CRC facts are therefore passed in, and the map
    // must still have its length and a "fields" entry.
    void tinyInputsNeverFail()
    {
        for (int n = 0; n < 8; ++n) {
            const QVariantMap info = buildFrameInfo(QByteArray(n, '\xA5'), 0x82, 0, 0, false);
            QCOMPARE(info.value("length").toInt(), n);
            QVERIFY(info.contains("fields"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFrameInfo)
#include "tst_frameinfo.moc"
