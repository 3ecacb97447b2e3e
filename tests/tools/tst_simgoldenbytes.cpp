// Golden bytes of the simulator's answers: the exact frames it sends for GET_CONFIG, GET_EUI,
// GET_ELE_LUT and a SET packet, worked out by hand from the response layouts and written here
// as literal hex, so a field both the tool and the simulator place wrongly cannot pass.

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/frame.h"
#include "tools/simconfig.h"
#include "tools/simresponder.h"

#include <QTest>
#include <QVariantList>

using namespace sim;
namespace key = uwb::key;

namespace {

QVariantMap entry(QLatin1String k1, int v1, QLatin1String k2, int v2, QLatin1String k3, int v3)
{
    return QVariantMap{{k1, v1}, {k2, v2}, {k3, v3}};
}

QVariantList ints(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// A stored configuration with a value of its own in every field the answers carry.
QVariantMap storedConfig()
{
    namespace e = key::entry;
    QVariantMap m;
    m[key::firmwareVersion] = QStringLiteral("2.0.1");
    m[key::encodeOnly::buildTime] = ints({0xE9, 0x07, 11, 14});
    m[key::buildDateText] = QStringLiteral("2025/11/14");
    m[key::flashConfigEnable] = 1;
    m[key::deviceType] = 1;
    m[key::initMacAddr] = 0x2001;
    m[key::respMacAddr] = 0x2001;
    m[key::maxRespNumber] = 4;
    m[key::targets] = QVariantList{entry(e::mac, 0x1001, e::preambleIndex, 10, e::reserved, 0),
                                   entry(e::mac, 0x1002, e::preambleIndex, -10, e::reserved, 3)};
    m[key::encodeOnly::targetCount] = 2;
    m[key::rxAntDelay] = 16450u;
    m[key::txAntDelay] = 16436u;
    m[key::rangingTimeInterval] = 20u;
    m[key::retryBackoffMaxMs] = 6u;
    m[key::dstwrRespTimeDelay] = 499200u;
    m[key::rxAntIdA] = 0;
    m[key::rxAntIdB] = 1;
    m[key::rxAntIdC] = 2;
    m[key::rxAntIdD] = 3;
    m[key::rxAntId] = 0;
    m[key::switchAnt0Io] = 12;
    m[key::switchAnt0Polarity] = 1;
    m[key::uartProtocolVersion] = 2;
    m[key::txPower] = -6;
    m[key::dataRate] = 15;
    m[key::nChannel] = 9;
    m[key::nPreambleIndex] = 10;
    m[key::nPreambleLen] = 6;
    m[key::nSfdType] = 3;
    m[key::nStsMode] = 1;
    m[key::stsSegmentNbr] = 1;
    m[key::stsSegmentLen] = 2;
    m[key::nStsKeyHex] = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    m[key::nStsIvHex] = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
    m[key::nRfGainOffset] = ints({2, -1, 0, -3});
    m[key::n38p4TuneC0] = 34;
    m[key::n38p4TuneCoarse] = 3;
    m[key::antDelayVersion] = 1;
    m[key::rssiLutLna] = -1200;
    m[key::rssiLutReserved] = 7;
    m[key::rssiLutMixer] = ints({-600, -300, 0, 300, 600});
    m[key::rssiLutS1] = ints({-250, 0, 250});
    m[key::rssiLutS2] = ints({-180, 0, 180});
    m[key::rssiLutS3] = ints({-90, 0, 90});
    m[key::nAoaLutEntryCnt] = 2;
    m[key::filterCoeffX1000] = 800;
    m[key::aoaLut] = QVariantList{entry(e::angle, -60, e::reserved, 0, e::deltaPhase, -15000),
                                  entry(e::angle, 30, e::reserved, 2, e::deltaPhase, 9000)};
    m[key::nEleLutEntryCnt] = 1;
    m[key::eleLut] = QVariantList{entry(e::angleX100, -1500, e::reserved, 0, e::deltaPhase, 4500)};
    m[key::euiHex] = QStringLiteral("70B3D5F1C2A40017");
    return m;
}

QByteArray bytesOf(const QByteArray &spacedHex)
{
    return QByteArray::fromHex(QByteArray(spacedHex).replace(' ', ""));
}

// The answers of a simulator with the stored configuration to one request.
QVector<QByteArray> answersTo(const QByteArray &request)
{
    Responder responder{ResponderSettings()};
    QVariantMap config = storedConfig();
    QVector<QByteArray> answers;
    responder.feed(request, config, answers, nullptr);
    return answers;
}

} // namespace

class TestSimGoldenBytes : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("GET_BASIC_RSP") << QByteArray(
            "A5 5A 94 00 82 " // header, length 148, cmd 0x82
            "01 " // DeviceType 1
            "01 20 " // MyMac 0x2001
            "01 " // flashConfigEnable 1
            "04 " // maxRespNumber 4
            "02 00 01 " // Verson 2.0.1
            "00 " // reserved1
            "E9 07 0B 0E " // BuildTime E9 07 0B 0E (buildTime)
            "00 00 " // reserved3[2]
            "42 40 00 00 " // rxAntDelay 16450
            "34 40 00 00 " // txAntDelay 16436
            "14 00 00 00 " // rangingTimeInterval 20
            "06 00 00 00 " // retryBackoffMaxMs 6
            "00 9E 07 00 " // dstwrRespTimeDelay 499200
            "00 " // rxAntIdA 0
            "01 " // rxAntIdB 1
            "02 " // rxAntIdC 2
            "03 " // rxAntIdD 3
            "0C " // switchAnt0Io 12
            "01 " // switchAnt0Polarity 1
            "02 " // uartProtocolVersion 2
            "00 " // reserved6
            "FA " // txPower -6
            "0F " // dataRate 15
            "09 " // nChannel 9
            "0A " // nPreambleIndex 10
            "06 " // nPreambleLen 6
            "03 " // nSfdType 3
            "01 " // nStsMode 1
            "01 " // stsSegmentNbr 1
            "02 " // stsSegmentLen 2
            "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF " // nStsKey
            "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 " // nStsIv
            "02 FF 00 FD " // nRfGainOffset 2, -1, 0, -3
            "22 " // n38p4TuneC0 34
            "03 " // n38p4TuneCoarse 3
            "01 " // antDelayVersion 1
            "00 " // reserved2
            "00 00 00 " // reserved4[3]
            "00 00 00 00 " // effectiveRxAntDelay (no key)
            "00 00 00 00 " // effectiveTxAntDelay (no key)
            "50 FB " // rssiLutLna -1200
            "A8 FD D4 FE 00 00 2C 01 58 02 " // rssiLutMixer -600, -300, 0, 300, 600
            "06 FF 00 00 FA 00 " // rssiLutS1 -250, 0, 250
            "4C FF 00 00 B4 00 " // rssiLutS2 -180, 0, 180
            "A6 FF 00 00 5A 00 " // rssiLutS3 -90, 0, 90
            "07 00 " // rssiLutReserved 7
            "02 " // targetCount 2
            "02 " // nAoaLutEntryCnt 2
            "20 03 " // filterCoeffX1000 800
            "00 00 " // reserved5[2]
            "0F 6B " // CRC16 0x6B0F
        );
        QTest::newRow("GET_EXT_RSP") << QByteArray(
            "A5 5A F4 00 84 " // header, length 244, cmd 0x84
            "01 " // DeviceType 1
            "01 20 " // MyMac 0x2001
            "02 " // targetCount 2
            "02 " // nAoaLutEntryCnt 2
            "00 00 " // reserved[2]
            "01 10 0A 00 " // targets[0]: Mac 0x1001, preambleIndex 10, reserved 0
            "02 10 F6 03 " // targets[1]: Mac 0x1002, preambleIndex -10, reserved 3
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // targets[2..14] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 "
            "C4 FF 00 00 68 C5 FF FF " // stAoaLutTbl[0]: angle -60, reserved 0, deltaPhase -15000
            "1E 00 02 00 28 23 00 00 " // stAoaLutTbl[1]: angle 30, reserved 2, deltaPhase 9000
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // stAoaLutTbl[2..20] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 "
            "00 00 " // reserved3[2]
            "53 55 " // CRC16 0x5553
        );
        QTest::newRow("GET_ELE_LUT_RSP") << QByteArray(
            "A5 5A B8 00 8B " // header, length 184, cmd 0x8B
            "01 " // DeviceType 1
            "01 20 " // MyMac 0x2001
            "01 " // nEleLutEntryCnt 1
            "00 00 00 " // reserved0[3]
            "24 FA 00 00 94 11 00 00 " // stEleLutTbl[0]: angleX100 -1500, reserved 0, deltaPhase 4500
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // stEleLutTbl[1..20] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 " // reserved1[2]
            "47 B3 " // CRC16 0xB347
        );
        QTest::newRow("GET_EUI_RSP") << QByteArray(
            "A5 5A 10 00 89 " // header, length 16, cmd 0x89
            "70 B3 D5 F1 C2 A4 00 17 " // Eui 70B3D5F1C2A40017
            "00 " // reserved[1]
            "F3 27 " // CRC16 0x27F3
        );
        QTest::newRow("SET_RSP") << QByteArray(
            "A5 5A 0C 00 83 " // header, length 12, cmd 0x83
            "0D " // ResponseCmd 0x0D
            "00 " // Status 0
            "00 00 00 " // reserved[3]
            "C2 37 " // CRC16 0x37C2
        );
    }

    void answers()
    {
        QFETCH(QByteArray, expected);
        const QByteArray tag(QTest::currentDataTag());
        QByteArray answer;
        if (tag == "GET_BASIC_RSP" || tag == "GET_EXT_RSP") {
            const QVector<QByteArray> both = answersTo(uwb::getConfigRequest());
            QCOMPARE(both.size(), 2);
            answer = both.at(tag == "GET_BASIC_RSP" ? 0 : 1);
        } else if (tag == "GET_EUI_RSP") {
            answer = answersTo(uwb::getEuiRequest()).value(0);
        } else if (tag == "GET_ELE_LUT_RSP") {
            answer = answersTo(uwb::getEleLutRequest()).value(0);
        } else {
            // SET_STS_PARAM(0x0D): nStsMode 1, stsSegmentNbr 2, stsSegmentLen 3.
            answer = answersTo(bytesOf("A5 5A 0C 00 0D 01 02 03 00 00 52 5C")).value(0);
        }
        QCOMPARE(answer.toHex(' '), bytesOf(expected).toHex(' '));
    }

    // The SET packet above is applied field by field at the offsets of the layout.
    void setPacketIsApplied()
    {
        QVariantMap config = storedConfig();
        QCOMPARE(applySetPacket(config, bytesOf("A5 5A 0C 00 0D 01 02 03 00 00 52 5C")), kStatusOk);
        QCOMPARE(config.value(key::nStsMode).toInt(), 1);
        QCOMPARE(config.value(key::stsSegmentNbr).toInt(), 2);
        QCOMPARE(config.value(key::stsSegmentLen).toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSimGoldenBytes)
#include "tst_simgoldenbytes.moc"
