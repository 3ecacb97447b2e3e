/*
 * Checks that frame payloads are read from and written to the right bytes, with the right width
 * and sign. Frames are either zeroed and patched at fixed offsets, which tests the readers
 * independently of the encoders, or encoded from values and read back. Frames one byte too short
 * must be refused by the readers. The last tests compare the field tables with the command tables,
 * so that a field moved in one place and not in the other is noticed.
 */
#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/layouts.h"
#include "link/payloads.h"

#include <QTest>

using namespace uwb;

namespace {

// A frame of `size` bytes for `command`, zeroed, envelope filled, with `patch` applied at
// frame offsets before the CRC is computed.
QByteArray frameWith(quint8 command, int size, const QList<QPair<int, QByteArray>> &patch = {})
{
    // The length field is written from the requested size, even when that is too short for the
    // command, which is how the tests get frames of 39 or 139 bytes. Patch offsets count from the
    // start of the frame, not of the payload.
    QByteArray f(size, '\0');
    f[0] = char(kHeader0);
    f[1] = char(kHeader1);
    writeU16(f, 2, quint32(size));
    f[4] = char(command);
    for (const auto &p : patch)
        f.replace(p.first, p.second.size(), p.second);
    // The CRC must come after the patches, because it covers the bytes they change.
    fillCrc(f);
    return f;
}

} // namespace

// Qt Test runs a function ending in _data first and then calls the test of the same name once per
// row. Frames are built within each row or test, so no row depends on another.
class TestPayloads : public QObject
{
    Q_OBJECT

private slots:
    void rangingFields_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<qint32>("distance");
        QTest::addColumn<quint16>("errorCode");
        QTest::addColumn<qint32>("respAz");
        QTest::addColumn<qint16>("rssi");
        QTest::addColumn<quint8>("frameCount");

        QTest::newRow("distance -1 is signed")
            << frameWith(0x01, 40, {{12, QByteArray::fromHex("FFFFFFFF")}}) << -1 << quint16(0) << 0 << qint16(0)
            << quint8(0);
        // ErrorCode sits behind the angles, at 32-33; the bytes after distance_cm are an angle.
        QTest::newRow("error code at 32")
            << frameWith(0x01, 40, {{16, QByteArray::fromHex("3412")}, {32, QByteArray::fromHex("0700")}}) << 0
            << quint16(7) << 0x1234 << qint16(0) << quint8(0);
        // Values are little-endian: 18 FC is 0xFC18, which is 64536 unsigned and -1000 as a signed
        // 16-bit number. The counter C8 is unsigned and has to read 200, not -56.
        QTest::newRow("rssi and counter")
            << frameWith(0x01, 40, {{34, QByteArray::fromHex("18FC")}, {36, QByteArray::fromHex("C8")}}) << 0
            << quint16(0) << 0 << qint16(-1000) << quint8(200);
        // Bytes 38 and 39 hold the CRC in a 40-byte frame, but here they are extra payload and the
        // CRC moves to 40 and 41. The 55 55 must not leak into a field, while E8 03 00 00 still
        // reads as 1000.
        QTest::newRow("42-byte frame reads like 40")
            << frameWith(0x01, 42, {{12, QByteArray::fromHex("E8030000")}, {38, QByteArray::fromHex("5555")}})
            << 1000 << quint16(0) << 0 << qint16(0) << quint8(0);
    }
    void rangingFields()
    {
        QFETCH(QByteArray, frame);
        RangingSample s;
        // The CRC verdict is an argument: the reader stores what the caller found and does not
        // work it out itself.
        QVERIFY(readRangingSample(frame, true, s));
        QTEST(s.distanceCm, "distance");
        QTEST(s.errorCode, "errorCode");
        QTEST(s.angleRespAzimuth, "respAz");
        QTEST(s.rssiX100, "rssi");
        QTEST(s.frameCount, "frameCount");
        QCOMPARE(s.cmd, quint8(1));
        QVERIFY(s.crcOk);
    }

    void rangingTooShort()
    {
        RangingSample s;
        // The shortest accepted ranging frame has 40 bytes, so 39 is the nearest length that must
        // fail.
        QVERIFY(!readRangingSample(frameWith(0x01, 39), true, s));
    }

    void rangingRoundTrip()
    {
        RangingSample in;
        // The values are chosen to expose mistakes in sign and width: negative distance and
        // angles, an error code and a preamble index with the top bit set, and a counter at its
        // maximum. No two angles are equal, so swapped offsets would be noticed.
        in.deviceType = 1; in.myMac = 0x12AB; in.peerMac = 0xBEEF; in.preambleIndex = 0xF6;
        in.distanceCm = -250; in.errorCode = 0x8001; in.angleRespAzimuth = -4500; in.angleRespElevation = 1234;
        in.angleInitAzimuth = 9000; in.angleInitElevation = -1; in.rssiX100 = -8123; in.frameCount = 255;
        const QByteArray f = encodeRangingFrame(in);
        QCOMPARE(f.size(), 40);
        QVERIFY(frameCrcOk(f));
        RangingSample out;
        // False is passed although the frame's CRC is correct. The sample must carry the false, as
        // the last check of this test confirms.
        QVERIFY(readRangingSample(f, false, out));
        QCOMPARE(out.deviceType, in.deviceType);
        QCOMPARE(out.myMac, in.myMac);
        QCOMPARE(out.peerMac, in.peerMac);
        QCOMPARE(out.preambleIndex, quint8(0xF6)); // unsigned in the ranging frame
        QCOMPARE(out.distanceCm, in.distanceCm);
        QCOMPARE(out.errorCode, in.errorCode);
        QCOMPARE(out.angleRespAzimuth, in.angleRespAzimuth);
        QCOMPARE(out.angleRespElevation, in.angleRespElevation);
        QCOMPARE(out.angleInitAzimuth, in.angleInitAzimuth);
        QCOMPARE(out.angleInitElevation, in.angleInitElevation);
        QCOMPARE(out.rssiX100, in.rssiX100);
        QCOMPARE(out.frameCount, in.frameCount);
        QVERIFY(!out.crcOk);
    }

    // Only element 0 of the four validity bytes decides, and any non-zero value counts: 02 and FF
    // are as valid as 01, while 00 01 00 00 is not valid.
    void extPitchValidity_data()
    {
        QTest::addColumn<QByteArray>("valid1"); // custDeltaPhaseValid[0..3] of frame1
        QTest::addColumn<QByteArray>("valid3");
        QTest::addColumn<bool>("pitch1");
        QTest::addColumn<bool>("pitch3");
        QTest::newRow("none") << QByteArray::fromHex("00000000") << QByteArray::fromHex("00000000") << false << false;
        QTest::newRow("element 1 only does not count")
            << QByteArray::fromHex("00010000") << QByteArray::fromHex("00000001") << false << false;
        QTest::newRow("frame1 only") << QByteArray::fromHex("02000000") << QByteArray::fromHex("00000000") << true
                                     << false;
        QTest::newRow("both") << QByteArray::fromHex("01000000") << QByteArray::fromHex("FF000000") << true << true;
    }
    void extPitchValidity()
    {
        QFETCH(QByteArray, valid1);
        QFETCH(QByteArray, valid3);
        // The same fields occur twice, 64 bytes apart: 16 and 80, 52 and 116, 56 and 120. Each
        // pair gets opposite signs, 9C FF FF FF being -100 and 64 00 00 00 being 100, so reading
        // one block twice would fail. The bytes 30 F8 are 0xF830, or -2000 signed.
        const QByteArray f = frameWith(0x81, 140,
                                       {{16, QByteArray::fromHex("9CFFFFFF")}, {80, QByteArray::fromHex("64000000")},
                                        {52, valid1}, {116, valid3},
                                        {56, QByteArray::fromHex("0A000000")}, {120, QByteArray::fromHex("F6FFFFFF")},
                                        {6, QByteArray::fromHex("30F8")}, {5, QByteArray::fromHex("07")}});
        RangingExtInfo info;
        QVERIFY(readRangingExt(f, info));
        QCOMPARE(info.frameCount, quint8(7));
        QCOMPARE(info.rawRssiX100, qint16(-2000));
        QCOMPARE(info.aoaDeltaPhase[0], -100);
        QCOMPARE(info.aoaDeltaPhase[1], 100);
        QTEST(info.pitchValid[0], "pitch1");
        QTEST(info.pitchValid[1], "pitch3");
        // The pitch values are expected in every row, also where the flag is false. The flag
        // qualifies the value but does not clear it, so users of the value have to test the flag.
        QCOMPARE(info.pitchDeltaPhase[0], 10);
        QCOMPARE(info.pitchDeltaPhase[1], -10);
    }

    void extTooShort()
    {
        RangingExtInfo info;
        QVERIFY(!readRangingExt(frameWith(0x81, 139), info));
    }

    void extRoundTrip()
    {
        RangingExtValues v;
        v.frameCount = 9; v.rawRssiX100 = -7000;
        // The two elements of each pair differ in sign or size, so an encoder that swapped the
        // blocks could not pass.
        v.rawAzimuthQ14[0] = -16384; v.rawAzimuthQ14[1] = 8192;
        v.rawElevationQ15[0] = 1; v.rawElevationQ15[1] = -1;
        v.rawDeltaPhase[0] = 123456; v.rawDeltaPhase[1] = -654321;
        v.custValid[0] = false; v.custValid[1] = true;
        v.custDeltaPhase[0] = 5; v.custDeltaPhase[1] = -77;
        const QByteArray f = encodeRangingExtFrame(v);
        QCOMPARE(f.size(), 140);
        QVERIFY(frameCrcOk(f));
        RangingExtInfo info;
        QVERIFY(readRangingExt(f, info));
        QCOMPARE(info.aoaDeltaPhase[0], 123456);
        QCOMPARE(info.aoaDeltaPhase[1], -654321);
        QVERIFY(!info.pitchValid[0]);
        QVERIFY(info.pitchValid[1]);
        QCOMPARE(info.pitchDeltaPhase[1], -77);
        // The raw angles are looked up by field name through the layout table. Index 1 of the
        // values belongs to the block named frame3RxDetail, and the sign has to survive the
        // widening to 64 bits.
        QCOMPARE(getField(f, cmd::RangingExt, QLatin1String("frame1RxDetail.rawAzimuthQ14")), qint64(-16384));
        QCOMPARE(getField(f, cmd::RangingExt, QLatin1String("frame3RxDetail.rawElevationQ15")), qint64(-1));
        QCOMPARE(readI32(f, 80), -654321);
    }

    void debugValues()
    {
        // The smallest qint32 is written as a subtraction because the literal 2147483648 does not
        // fit an int before the minus is applied.
        const qint32 in[8] = {0, -1, 2, -3, 2147483647, -2147483647 - 1, 100, -100};
        const QByteArray f = encodeDebugFrame(in);
        QCOMPARE(f.size(), 44);
        QVERIFY(frameCrcOk(f));
        // The values start at byte 8 and take four bytes each, so element 5 is at 28. Reading it
        // directly checks the position without relying on the decoder.
        QCOMPARE(readI32(f, 8 + 4 * 5), in[5]);
        qint32 out[8] = {};
        QVERIFY(readDebugValues(f, out));
        for (int k = 0; k < 8; ++k)
            QCOMPARE(out[k], in[k]);
        QVERIFY(!readDebugValues(f.left(43), out));
    }

    void setResponse()
    {
        const QByteArray f = encodeSetResponse(0x0E, 3);
        // Seven bytes make 14 hex digits and 6 separators, hence 20 characters. They are the
        // header, the length 12 as 0c 00, the command 83, the command being answered and its
        // status.
        QCOMPARE(f.toHex(' ').left(20), QByteArray("a5 5a 0c 00 83 0e 03"));
        SetResponse r;
        QVERIFY(readSetResponse(f, r));
        QCOMPARE(r.responseCmd, quint8(0x0E));
        QCOMPARE(r.status, quint8(3));
        QVERIFY(!readSetResponse(f.left(11), r));
    }

    void euiHex()
    {
        // The eight bytes from offset 5 appear in frame order and upper case; unlike the
        // multi-byte numbers they are not reversed.
        const QByteArray f = frameWith(0x89, 16, {{5, QByteArray::fromHex("0123456789ABCDEF")}});
        QCOMPARE(euiHexFromFrame(f), QStringLiteral("0123456789ABCDEF"));
    }

    void tableLookups()
    {
        const StructDef *ext = structDefForCommand(cmd::GetExtRsp);
        QVERIFY(ext);
        // Entries are four bytes long and start at 12, so entry 3 begins at 24 and its index byte
        // is at 26. It is signed here, unlike the preamble index of the ranging frame.
        const FieldDef *t = findField(*ext, QLatin1String("targets[3].preambleIndex"));
        QVERIFY(t);
        QCOMPARE(t->offset, 12 + 4 * 3 + 2);
        QVERIFY(t->isSigned);
        QCOMPARE(t->entryIndex, 3);
        // Table entries take eight bytes from offset 72, so entry 20 starts at 232 and its phase,
        // four bytes in, is at 236.
        const FieldDef *a = findField(*ext, QLatin1String("stAoaLutTbl[20].deltaPhase"));
        QVERIFY(a);
        QCOMPARE(a->offset, 72 + 8 * 20 + 4);
        QCOMPARE(a->elementSize, 4);
        QVERIFY(!findField(*ext, QLatin1String("targets[15].Mac")));
        QVERIFY(!structDefForCommand(0x85));

        // Every field of every structure lies between the command byte and the CRC.
        for (quint8 c : {cmd::Ranging, cmd::RangingExt, cmd::GetBasicRsp, cmd::SetRsp, cmd::GetExtRsp,
                         cmd::GetEuiRsp, cmd::GetEleLutRsp, cmd::Debug}) {
            const StructDef *def = structDefForCommand(c);
            QVERIFY(def);
            QCOMPARE(def->minLength, minimumLengthForCommand(c));
            QCOMPARE(QLatin1String(def->structName), QLatin1String(structNameForCommand(c)));
            int covered = 0;
            for (const FieldDef &f : def->fields) {
                // The end offset is exclusive, so a field may end exactly where the two CRC bytes
                // begin. The field name is passed along so that a failure tells which field is
                // wrong.
                QVERIFY2(f.offset >= 5 && f.endOffset() <= def->minLength - 2, f.name);
                covered += f.byteSize();
            }
            // The 7 bytes left out are header, length and command, five in all, and the two of the
            // CRC. For a 40-byte frame the fields must add up to 33.
            QCOMPARE(covered, def->minLength - 7); // the tables cover each payload byte once
        }
    }

    void blankFrameEnvelope()
    {
        const QByteArray f = blankFrame(cmd::GetEleLutRsp);
        QCOMPARE(f.size(), 184);
        // The length 184 is 0xB8 and is stored as b8 00, between the header and the command 8b.
        QCOMPARE(f.left(5).toHex(), QByteArray("a55ab8008b"));
        QVERIFY(blankFrame(0x85).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPayloads)
#include "tst_payloads.moc"
