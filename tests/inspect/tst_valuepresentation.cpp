/*
 * Checks how the raw text of a structure field becomes the value and note shown for it. The first
 * tests pin the building blocks alone: reading one integer or a comma list, taking the element
 * width from a type name, formatting hex and scaled numbers, and joining notes. The last two feed
 * whole rows to presentField, once per display mode, and compare both value and note. Qt Test
 * pairs each slot with the _data slot of the same name and runs it once per table row, so a
 * failure names the row that broke.
 */
#include "inspect/valuepresentation.h"

#include <QTest>

using namespace uwb::inspect;

namespace {
// These texts are compared in full, so a changed character or punctuation mark in the presented
// note fails the rows that use it. In hexadecimal mode a scalar row gets the note for its type's
// width, 8, 16 or 32 bits.
const QString kWidth8 = QStringLiteral("16进制原始值：按8位宽显示；多字节标量已按小端还原");
const QString kWidth16 = QStringLiteral("16进制原始值：按16位宽显示；多字节标量已按小端还原");
const QString kWidth32 = QStringLiteral("16进制原始值：按32位宽显示；多字节标量已按小端还原");
// Expected for bracketed types in hexadecimal mode whatever the element width, even for a
// one-element array such as quint8[1].
const QString kArray = QStringLiteral("16进制原始值：数组或字节按字段顺序显示；多字节数组元素按对应元素位宽显示");
// The hexadecimal note for a type without a width, such as QString.
const QString kText = QStringLiteral("16进制原始值：该字段按协议原始字节/文本显示");
// The fallback note in unit mode: rows that expect it also expect their value text back unchanged.
const QString kPlain = QStringLiteral("无单位换算：该字段是协议原始值、枚举、标识或保留字段，按解析值显示");
// The divisor named in each of these notes is the one the unit rows apply: -5000 / 100 reads
// -50.00 dBm, -1234 / 100 reads -12.34 degrees, and 100 / 1000 reads 0.100 s.
const QString kRssi = QStringLiteral("RSSI按dBm*100上报；dBm=原始值/100");
const QString kAngle = QStringLiteral("角度按0.01度上报；度=原始值/100");
const QString kTime = QStringLiteral("时间字段单位是毫秒；秒=原始值/1000");
} // namespace

class TestValuePresentation : public QObject
{
    Q_OBJECT

private:
    // Shared by the two presentField tables. It must run before their first newRow, the values of
    // a row follow this column order, and the names must match the QFETCH calls. Being a plain
    // private function and not a slot, it is not run as a test.
    static void addRowColumns()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expectedValue");
        QTest::addColumn<QString>("expectedNote");
    }

private slots:
    // Reading takes the integer at the start of the text, after blanks, and ignores what follows,
    // so "0x0028 (40)" is decided by its hex part.
    void integerReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("hex with decimal behind") << "0x0028 (40)" << true << qint64(40);
        QTest::newRow("negative decimal") << "-1234" << true << qint64(-1234);
        QTest::newRow("plus sign and blanks, tail ignored") << "  +7 dBm" << true << qint64(7);
        QTest::newRow("upper-case prefix") << "0XFFFFFFFF (4294967295)" << true << qint64(4294967295LL);
        // All 64 bits are accepted and land in the signed result as two's complement, hence -1.
        // One more digit, as in the next row, needs 65 bits and gives no value instead of a
        // truncated one.
        QTest::newRow("full 64-bit hex pattern") << "0xFFFFFFFFFFFFFFFF" << true << qint64(-1);
        QTest::newRow("hex overflow fails") << "0x1FFFFFFFFFFFFFFFF" << false << qint64(0);
        QTest::newRow("decimal overflow fails") << "99999999999999999999" << false << qint64(0);
        // With no hex digit after the x, the leading 0 still counts as a decimal number, so this
        // succeeds with 0 rather than failing.
        QTest::newRow("prefix without digits reads the zero") << "0xZZ" << true << qint64(0);
        QTest::newRow("letters") << "A5 5A" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        // A byte string can pass as a number here, so success alone does not show that a text is a
        // scalar; the hexadecimal table has a row that expects the same text to stay a byte
        // string.
        QTest::newRow("byte string with leading digits") << "00 00 00" << true << qint64(0);
    }
    void integerReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto result = readInteger(text);
        QCOMPARE(result.has_value(), ok);
        // A failed QCOMPARE leaves the slot, so a result is known to be present here before it is
        // dereferenced. The value column of failing rows is only a filler.
        if (ok)
            QCOMPARE(*result, value);
    }

    void listReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<qint64>>("values");
        QTest::newRow("signed list") << "1, -2, 3, 4" << true << QList<qint64>{1, -2, 3, 4};
        // An empty part is skipped, but a part holding only a blank, as in "1, ,2" below, counts
        // as unreadable and refuses the whole list.
        QTest::newRow("empty parts dropped") << "1,,2," << true << QList<qint64>{1, 2};
        QTest::newRow("hex elements") << "0x10, 0x20" << true << QList<qint64>{16, 32};
        QTest::newRow("no comma is no list") << "5" << false << QList<qint64>{};
        // When nothing is left after dropping empty parts the result is no list, not an empty
        // list.
        QTest::newRow("only commas") << ",," << false << QList<qint64>{};
        QTest::newRow("one bad part") << "1, x" << false << QList<qint64>{};
        QTest::newRow("blank part fails") << "1, ,2" << false << QList<qint64>{};
    }
    void listReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QList<qint64>, values);
        const auto result = readIntegerList(text);
        QCOMPARE(result.has_value(), ok);
        if (ok)
            QCOMPARE(*result, values);
    }

    void widthsAndHexTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("width");
        // The width is that of one element: the 16 in brackets is a count and must not be taken
        // for the width. A type without a width gives 0.
        QTest::newRow("byte array of 16") << "quint8[16]" << 8;
        QTest::newRow("qint16[5]") << "qint16[5]" << 16;
        QTest::newRow("qint32[4]") << "qint32[4]" << 32;
        QTest::newRow("quint16") << "quint16" << 16;
        QTest::newRow("no width") << "QString" << 0;
    }
    void widthsAndHexTexts()
    {
        QFETCH(QString, type);
        QFETCH(int, width);
        QCOMPARE(elementWidth(type), width);
    }

    // Negative values are cut to the width as two's complement and padded to width / 4 digits: -2
    // at 8 bits is 0xFE, 40 at 16 bits is 0x0028.
    void hexTextOfValues()
    {
        QCOMPARE(hexText(-2, 8), QStringLiteral("0xFE"));
        QCOMPARE(hexText(-1, 16), QStringLiteral("0xFFFF"));
        QCOMPARE(hexText(40, 16), QStringLiteral("0x0028"));
        QCOMPARE(hexText(-1, 32), QStringLiteral("0xFFFFFFFF"));
        // Bits above the width are dropped silently: 0x1FF keeps its low eight bits.
        QCOMPARE(hexText(0x1FF, 8), QStringLiteral("0xFF"));
        // Widths 0 and 64 both fall back to decimal text.
        QCOMPARE(hexText(-5, 0), QStringLiteral("-5"));
        QCOMPARE(hexText(5, 64), QStringLiteral("5"));
        // The unit is set off by a blank; without a unit, as in the next line, no trailing blank
        // is left, and the decimals are padded to the requested count.
        QCOMPARE(scaledNumber(-1234, 100, 2, QStringLiteral("度")), QStringLiteral("-12.34 度"));
        QCOMPARE(scaledNumber(1000, 1000, 3), QStringLiteral("1.000"));
    }

    // The full-width semicolon appears only between two notes that both hold more than blanks, so
    // a blank side leaves no stray separator.
    void noteJoining_data()
    {
        QTest::addColumn<QString>("rowNote");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("joined");
        QTest::newRow("both") << "calc=0x1234" << "b" << QStringLiteral("calc=0x1234；b");
        QTest::newRow("row note only blanks") << "   " << "b" << "b";
        QTest::newRow("empty added note") << "a" << "" << "a";
        QTest::newRow("blank added note") << "a" << "  " << "a";
        QTest::newRow("both empty") << "" << "" << "";
    }
    void noteJoining()
    {
        QFETCH(QString, rowNote);
        QFETCH(QString, added);
        QFETCH(QString, joined);
        QCOMPARE(joinNotes(rowNote, added), joined);
    }

    void hexadecimalRule_data()
    {
        addRowColumns();
        // The prefix case shows which way a value went: a number formatted from decimal gets 0x,
        // while text that already holds hex is upper-cased whole and gets 0X, as in the CRC row.
        QTest::newRow("DeviceType 3") << "DeviceType" << "quint8" << "3" << "" << "0x03" << kWidth8;
        QTest::newRow("anglePhase with a negative element")
            << "frame1RxDetail.anglePhase[4]" << "qint32[4]" << "1, -2, 3, 4" << ""
            << "0x00000001, 0xFFFFFFFE, 0x00000003, 0x00000004" << kArray;
        QTest::newRow("Header[2]") << "Header[2]" << "quint8[2]" << "A5 5A" << "" << "A5 5A" << kArray;
        QTest::newRow("CRC row") << "CRC16" << "quint16" << "0x1a2b (6699)" << "calc=0x1A2B"
                                 << "0X1A2B (6699)" << QStringLiteral("calc=0x1A2B；") + kWidth16;
        QTest::newRow("PayloadLen") << "PayloadLen" << "quint16" << "0x0028 (40)" << "" << "0X0028 (40)" << kWidth16;
        QTest::newRow("MAC stays 0X") << "MyMac" << "quint16" << "0X12AB" << "" << "0X12AB" << kWidth16;
        // Text that is already hex is not reinterpreted by sign, so the unsigned decimal behind it
        // stays. The same input in unit mode reads -1 cm.
        QTest::newRow("negative distance pattern")
            << "distance_cm" << "qint32" << "0xFFFFFFFF (4294967295)" << "" << "0XFFFFFFFF (4294967295)" << kWidth32;
        // 65536 - 5000 = 60536, which is 0xEC78.
        QTest::newRow("rssi masked to 16 bits") << "rssi_dbm_x100" << "qint16" << "-5000" << "" << "0xEC78" << kWidth16;
        QTest::newRow("angle masked to 32 bits")
            << "Angle_RespAzimuth" << "qint32" << "-1234" << "" << "0xFFFFFB2E" << kWidth32;
        QTest::newRow("signed byte") << "targets[0].preambleIndex" << "qint8" << " -2 " << "targetCount内"
                                     << "0xFE" << QStringLiteral("targetCount内；") + kWidth8;
        QTest::newRow("unsigned byte list")
            << "rssiLutMixer[5]" << "quint8[5]" << "1, 2, 3, 4, 255" << "" << "0x01, 0x02, 0x03, 0x04, 0xFF" << kArray;
        // Hex or byte pairs inside parentheses replace the whole text, and the words before them
        // are dropped. In the version row below, "1.2.3" is neither, so the full text stays.
        QTest::newRow("hex in parentheses") << "x" << "quint8" << "abc (0x1f)" << "" << "0X1F" << kWidth8;
        QTest::newRow("byte pairs in parentheses") << "x" << "quint16" << "text (a5 5a 01)" << "" << "A5 5A 01" << kWidth16;
        QTest::newRow("byte string with leading digits") << "reserved4[3]" << "quint8[3]" << "00 00 00" << ""
                                                         << "00 00 00" << kArray;
        // These digits would also read as one large decimal number; for an array type without a
        // comma they must stay as written. The single-element row "12" holds the same rule.
        QTest::newRow("EUI digits") << "Eui[8]" << "quint8[8]" << "0102030405060708" << "" << "0102030405060708" << kArray;
        QTest::newRow("version bytes and text") << "Verson[3]" << "quint8[3]" << "01 02 03 (1.2.3)" << ""
                                                << "01 02 03 (1.2.3)" << kArray;
        QTest::newRow("single byte array") << "reserved2[1]" << "quint8[1]" << "12" << "" << "12" << kArray;
        QTest::newRow("no width keeps the text") << "x" << "QString" << "12" << "" << "12" << kText;
        QTest::newRow("no width list unchanged") << "x" << "QString" << "1, 2" << "" << "1, 2" << kText;
    }
    void hexadecimalRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, note);
        QFETCH(QString, expectedValue);
        QFETCH(QString, expectedNote);
        // Both presentField tests build the row with these four keys, so a renamed key has to
        // change in both maps.
        const QVariantMap row{{"name", name}, {"type", type}, {"value", value}, {"note", note}};
        const PresentedField shown = presentField(row, DisplayMode::Hexadecimal);
        QCOMPARE(shown.value, expectedValue);
        QCOMPARE(shown.note, expectedNote);
    }

    void unitRule_data()
    {
        addRowColumns();
        QTest::newRow("distance") << "distance_cm" << "qint32" << "0x000003E8 (1000)" << "" << "1000 cm = 10.00 m"
                                  << QStringLiteral("distance_cm单位是厘米；米=原始值/100");
        // The type decides the sign: for qint32 the pattern 4294967295 is taken as -1, giving
        // -0.01 m, while the quint32 row below keeps it and divides by 1000.
        QTest::newRow("negative distance as its bit pattern")
            << "distance_cm" << "qint32" << "0xFFFFFFFF (4294967295)" << "" << "-1 cm = -0.01 m"
            << QStringLiteral("distance_cm单位是厘米；米=原始值/100");
        QTest::newRow("unsigned pattern stays unsigned") << "rangingTimeInterval" << "quint32" << "0xFFFFFFFF (4294967295)"
                                                         << "" << "4294967295 ms = 4294967.295 s" << kTime;
        // A field whose name has a unit rule still needs a readable number; otherwise the text and
        // the plain note are shown, with no unit added.
        QTest::newRow("unreadable distance ends at the last row") << "distance_cm" << "qint32" << "n/a" << ""
                                                                  << "n/a" << kPlain;
        QTest::newRow("azimuth") << "Angle_RespAzimuth" << "qint32" << "-1234" << "" << "-12.34 度" << kAngle;
        QTest::newRow("elevation table angle with note")
            << "stEleLutTbl[3].angleX100" << "qint16" << "1234" << "nEleLutEntryCnt内" << "12.34 度"
            << QStringLiteral("nEleLutEntryCnt内；") + kAngle;
        // The end of the name decides the scale: angleX100 is divided by 100, so 1234 gives 12.34,
        // but a plain angle is already in degrees and 45 stays 45.
        QTest::newRow("whole degrees") << "stAoaLutTbl[3].angle" << "qint16" << "45" << "" << "45 度"
                                       << QStringLiteral("angle字段直接以度为单位；换算值=原始值度");
        QTest::newRow("rssi") << "rssi_dbm_x100" << "qint16" << "-5000" << "" << "-50.00 dBm" << kRssi;
        // List elements are scaled one by one and the unit is written once, after the last.
        QTest::newRow("rssi list") << "frame1RxDetail.rssiSegDbmX100[4]" << "qint16[4]" << "-5000, -5100, -4900, -5050"
                                   << "" << "-50.00, -51.00, -49.00, -50.50 dBm" << kRssi;
        QTest::newRow("raw rssi by its own entry") << "rawRssi_dbm_x100" << "qint16" << "-4321" << "" << "-43.21 dBm"
                                                   << kRssi;
        QTest::newRow("filter coefficient") << "filterCoeffX1000" << "quint16" << "0x03E8 (1000)" << "" << "1.000"
                                            << QStringLiteral("filterCoeffX1000放大1000倍存储；实际系数=原始值/1000");
        // 8192 / 16384 = 0.5, and in the Q15 row -16384 / 32768 = -0.5; both are shown with six
        // decimals.
        QTest::newRow("Q14") << "frame1RxDetail.rawAzimuthQ14" << "qint32" << "8192" << "" << "0.500000"
                             << QStringLiteral("rawAzimuthQ14是Q14定点数；换算值=原始值/2^14");
        QTest::newRow("Q15") << "frame3RxDetail.rawElevationQ15" << "qint32" << "-16384" << "" << "-0.500000"
                             << QStringLiteral("rawElevationQ15是Q15定点数；换算值=原始值/2^15");
        QTest::newRow("ranging interval") << "rangingTimeInterval" << "quint32" << "0x00000064 (100)" << ""
                                          << "100 ms = 0.100 s" << kTime;
        QTest::newRow("backoff") << "retryBackoffMaxMs" << "quint32" << "0x000001F4 (500)" << "" << "500 ms = 0.500 s"
                                 << kTime;
        QTest::newRow("response delay") << "dstwrRespTimeDelay" << "quint32" << "0x00000BB8 (3000)" << ""
                                        << "3000 ms = 3.000 s" << kTime;
        QTest::newRow("tx power") << "txPower" << "qint8" << "-3" << "" << "-3 dBm"
                                  << QStringLiteral("txPower按dBm整数值显示；换算值=原始值dBm");
        QTest::newRow("payload length") << "PayloadLen" << "quint16" << "0x0028 (40)" << "" << "40 字节"
                                        << QStringLiteral("PayloadLen按字节计数；换算值=原始值 byte");
        // An empty value stays empty with the plain note; it must not turn into a count of 0
        // bytes.
        QTest::newRow("unreadable payload length") << "PayloadLen" << "quint16" << "" << "" << "" << kPlain;
        QTest::newRow("header") << "Header[2]" << "quint8[2]" << "A5 5A" << "" << "A5 5A"
                                << QStringLiteral("帧头固定字节，无单位换算；按帧内原始字节显示");
        QTest::newRow("payload") << "Payload" << "quint8[1]" << "00" << "" << "00"
                                 << QStringLiteral("未识别负载按原始字节显示，无单位换算");
        QTest::newRow("MAC") << "MyMac" << "quint16" << "0X12AB" << "" << "0X12AB" << kPlain;
        QTest::newRow("CRC keeps its note first") << "CRC16" << "quint16" << "0x1A2B (6699)" << "calc=0x1A2B"
                                                  << "0x1A2B (6699)" << QStringLiteral("calc=0x1A2B；") + kPlain;
        QTest::newRow("Reserved with a capital R") << "stAoaLutTbl[0].Reserved" << "qint16" << "7" << "" << "7"
                                                    << kPlain;
        // Reserved wins over the angle prefix: 100 stays 100 instead of becoming 1.00 degrees.
        QTest::newRow("reserved angle is not an angle") << "Angle_reserved" << "qint32" << "100" << "" << "100"
                                                        << kPlain;
        QTest::newRow("error code") << "ErrorCode" << "quint16" << "0x0000 (0)" << "" << "0x0000 (0)" << kPlain;
        QTest::newRow("status") << "Status" << "quint8" << "0" << "" << "0" << kPlain;
        QTest::newRow("EUI") << "Eui[8]" << "quint8[8]" << "0102030405060708" << "" << "0102030405060708" << kPlain;
        QTest::newRow("device type falls through") << "DeviceType" << "quint8" << "1" << "" << "1" << kPlain;
        // The blank row note vanishes, so the expected note starts directly with the plain text
        // and no separator.
        QTest::newRow("phase array unchanged") << "frame1RxDetail.anglePhase[4]" << "qint32[4]" << "1, -2, 3, 4"
                                               << "  " << "1, -2, 3, 4" << kPlain;
        // The fallback does not trim, unlike the hexadecimal row where " -2 " is read as a number
        // and rewritten.
        QTest::newRow("value kept character for character") << "debugData0" << "qint32" << " 12 " << "" << " 12 "
                                                             << kPlain;
    }
    void unitRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, note);
        QFETCH(QString, expectedValue);
        QFETCH(QString, expectedNote);
        const QVariantMap row{{"name", name}, {"type", type}, {"value", value}, {"note", note}};
        const PresentedField shown = presentField(row, DisplayMode::UnitConverted);
        QCOMPARE(shown.value, expectedValue);
        QCOMPARE(shown.note, expectedNote);
    }
};

// No application object is created, so the tested functions must work without an event loop or a
// GUI. The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestValuePresentation)
#include "tst_valuepresentation.moc"
