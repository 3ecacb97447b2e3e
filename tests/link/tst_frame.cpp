/*
 * Tests the lowest layer of the link code: CRC, request frames, length limits, little-endian
 * access and the lookup of structure names and minimum lengths by command. The requests share one
 * form: header A5 5A, a 16-bit length, the command, one payload byte and the CRC.
 */
#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QTest>

using namespace uwb;

class TestFrame : public QObject
{
    Q_OBJECT

private slots:
    void crcCatalogueCheckValue()
    {
        // The published check value of CRC-16/CCITT-FALSE.
        const QByteArray check("123456789");
        QCOMPARE(crc16(check), quint16(0x29B1));
        // With no input the CRC is its start value.
        QCOMPARE(crc16(check.constData(), 0), quint16(0xFFFF));
    }

    void getRequests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // fromHex() skips the spaces. 08 00 is the total length of 8, header and CRC included.
        QTest::newRow("GET_CONFIG") << getConfigRequest() << QByteArray::fromHex("A55A080002 00 041C");
        QTest::newRow("GET_EUI") << getEuiRequest() << QByteArray::fromHex("A55A080009 00 FEC0");
        QTest::newRow("GET_ELE_LUT") << getEleLutRequest() << QByteArray::fromHex("A55A08000B 00 9CA6");
    }
    void getRequests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
        QVERIFY(frameCrcOk(frame));
    }

    void crcIsStoredLowByteFirst()
    {
        const QByteArray frame = getConfigRequest();
        // The bytes 04 1C at the end of the frame read as 0x1C04.
        QCOMPARE(storedCrc(frame), quint16(0x1C04));
        QCOMPARE(computedCrc(frame), quint16(0x1C04));
    }

    void lengthLimits_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("valid");
        QTest::newRow("7") << 7 << false;
        QTest::newRow("8") << 8 << true;
        QTest::newRow("512") << 512 << true;
        QTest::newRow("513") << 513 << false;
    }
    void lengthLimits()
    {
        QFETCH(int, length);
        QFETCH(bool, valid);
        QCOMPARE(isValidFrameLength(length), valid);
    }

    void fillCrcOfTinyBuffersChangesNothing_data()
    {
        // A buffer under two bytes has no room for a CRC.
        QTest::addColumn<QByteArray>("buffer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray(1, '\x5A');
    }
    void fillCrcOfTinyBuffersChangesNothing()
    {
        QFETCH(QByteArray, buffer);
        const QByteArray before = buffer;
        fillCrc(buffer);
        QCOMPARE(buffer, before);
    }

    void wrongCrcIsDetected()
    {
        QByteArray frame = getEuiRequest();
        // Changes the payload byte and leaves the CRC stale until fillCrc() runs.
        frame[5] = '\x01';
        QVERIFY(!frameCrcOk(frame));
        fillCrc(frame);
        QVERIFY(frameCrcOk(frame));
    }

    void littleEndianHelpers()
    {
        // Nine bytes: a 32-bit value at 0, a signed byte at 4 and 16-bit values at 5 and 7. F6 is
        // 246 - 256 = -10.
        QByteArray data = QByteArray::fromHex("FFFFFFFF F6 88FF 3412");
        QCOMPARE(readI32(data, 0), -1);
        QCOMPARE(readU32(data, 0), 4294967295u);
        QCOMPARE(int(readI8(data, 4)), -10);
        QCOMPARE(int(readI16(data, 5)), -120);
        QCOMPARE(readU16(data, 7), quint16(0x1234));
        // Reads past the end give 0, writes past the end are ignored.
        QCOMPARE(readU16(data, 8), quint16(0));
        QCOMPARE(readU32(data, -1), 0u);
        const QByteArray before = data;
        // Would need bytes 7 to 10, but the data ends at 8. Nothing is written, not even the part
        // that fits.
        writeU32(data, 7, 0xDEADBEEF);
        QCOMPARE(data, before);
        writeU16(data, 7, 0xBEEF);
        QCOMPARE(readU16(data, 7), quint16(0xBEEF));
    }

    void structNames()
    {
        QCOMPARE(QByteArray(structNameForCommand(cmd::Ranging)), QByteArray("UwbTxFrame_Typedef"));
        QCOMPARE(QByteArray(structNameForCommand(0x85)), QByteArray("UnknownFrame"));
        QCOMPARE(minimumLengthForCommand(cmd::GetExtRsp), 244);
        // An unknown command has no minimum length.
        QCOMPARE(minimumLengthForCommand(0x85), 0);
    }
};

QTEST_APPLESS_MAIN(TestFrame)
#include "tst_frame.moc"
