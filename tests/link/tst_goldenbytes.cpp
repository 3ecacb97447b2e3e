// Golden bytes: the exact frames of the configuration protocol, worked out by hand from the
// packet layouts and written here as literal hex. A round trip through the builder and the
// simulator cannot catch a mistake both share (a field moved on both sides); these can.

#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/setpackets.h"

#include <QSet>
#include <QTest>
#include <QVariantList>

using namespace uwb;

namespace {

QVariantMap entry(QLatin1String k1, int v1, QLatin1String k2, int v2, QLatin1String k3, int v3)
{
    return QVariantMap{{k1, v1}, {k2, v2}, {k3, v3}};
}

// A configuration as read from a responder: a value in every field a SET packet carries.
QVariantMap responderConfig()
{
    namespace e = key::entry;
    QVariantMap m;
    m[key::deviceType] = 0;
    m[key::initMacAddr] = 0x1A2B;
    m[key::respMacAddr] = 0x1A2B;
    m[key::nPreambleIndex] = 11;
    m[key::maxRespNumber] = 3;
    m[key::targets] = QVariantList{entry(e::mac, 0x2001, e::preambleIndex, 9, e::reserved, 0),
                                   entry(e::mac, 0x2002, e::preambleIndex, -10, e::reserved, 1),
                                   entry(e::mac, 0x2003, e::preambleIndex, 12, e::reserved, 0)};
    m[key::rangingTimeInterval] = 100u;
    m[key::retryBackoffMaxMs] = 7u;
    m[key::dstwrRespTimeDelay] = 500000u;
    m[key::txPower] = -6;
    m[key::dataRate] = 16;
    m[key::nAoaLutEntryCnt] = 2;
    m[key::aoaLut] = QVariantList{entry(e::angle, -60, e::reserved, 0, e::deltaPhase, -15000),
                                  entry(e::angle, 30, e::reserved, 2, e::deltaPhase, 9000)};
    m[key::nEleLutEntryCnt] = 1;
    m[key::eleLut] = QVariantList{entry(e::angleX100, -1500, e::reserved, 0, e::deltaPhase, 4500)};
    m[key::nStsKeyHex] = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    m[key::nStsIvHex] = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
    m[key::nStsMode] = 1;
    m[key::stsSegmentNbr] = 2;
    m[key::stsSegmentLen] = 3;
    m[key::filterCoeffX1000] = 750;
    m[key::rxAntIdA] = 1;
    m[key::rxAntIdB] = 2;
    m[key::rxAntIdC] = 3;
    m[key::rxAntIdD] = 0;
    m[key::switchAnt0Io] = 12;
    m[key::switchAnt0Polarity] = 1;
    return m;
}

// The same module read as an initiator, with some keys missing and some out of range.
QVariantMap initiatorConfig()
{
    QVariantMap m = responderConfig();
    m[key::deviceType] = 1;
    m[key::initMacAddr] = 0x3C4D;
    m[key::respMacAddr] = 0x3C4D;
    m.remove(key::retryBackoffMaxMs);
    m.remove(key::dstwrRespTimeDelay);
    m.remove(key::dataRate);
    m.remove(key::rxAntIdA);
    m[key::rxAntId] = 2;
    m[key::filterCoeffX1000] = 1500;
    m[key::rxAntIdB] = 7;
    m[key::switchAnt0Polarity] = 5;
    return m;
}

QByteArray bytesOf(const QByteArray &spacedHex)
{
    return QByteArray::fromHex(QByteArray(spacedHex).replace(' ', ""));
}

QByteArray packetNamed(const QVector<SetPacket> &packets, const QString &name)
{
    for (const SetPacket &p : packets) {
        if (p.name == name)
            return p.bytes;
    }
    return {};
}

} // namespace

class TestGoldenBytes : public QObject
{
    Q_OBJECT

private slots:
    void setPackets_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("SET_MAC_ADDR(0x04)") << QByteArray(
            "A5 5A 0C 00 04 " // header, length 12, cmd 0x04
            "00 " // deviceType 0
            "2B 1A " // respMacAddr 0x1A2B (a responder)
            "0B " // nPreambleIndex 11
            "00 " // 0
            "D0 7B " // CRC16 0x7BD0
        );
        QTest::newRow("SET_TARGET_LIST(0x05)") << QByteArray(
            "A5 5A 48 00 05 " // header, length 72, cmd 0x05
            "03 " // maxRespNumber 3
            "00 00 " // 0
            "01 20 09 00 " // targets[0]: mac 0x2001, preambleIndex 9, reserved 0
            "02 20 F6 01 " // targets[1]: mac 0x2002, preambleIndex -10, reserved 1
            "03 20 0C 00 " // targets[2]: mac 0x2003, preambleIndex 12, reserved 0
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // targets[3..14] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 " // 0
            "AE 01 " // CRC16 0x01AE
        );
        QTest::newRow("SET_RANGING_PARAM(0x06)") << QByteArray(
            "A5 5A 18 00 06 " // header, length 24, cmd 0x06
            "00 00 00 " // 0
            "64 00 00 00 " // rangingTimeInterval 100
            "07 00 00 00 " // retryBackoffMaxMs 7
            "20 A1 07 00 " // dstwrRespTimeDelay 500000
            "FA " // txPower -6
            "10 " // dataRate 16
            "1F EF " // CRC16 0xEF1F
        );
        QTest::newRow("SET_AOA_LUT(0x07)") << QByteArray(
            "A5 5A B4 00 07 " // header, length 180, cmd 0x07
            "02 " // nAoaLutEntryCnt 2
            "00 00 " // 0
            "C4 FF 00 00 68 C5 FF FF " // aoaLut[0]: angle -60, reserved 0, deltaPhase -15000
            "1E 00 02 00 28 23 00 00 " // aoaLut[1]: angle 30, reserved 2, deltaPhase 9000
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // aoaLut[2..20] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 "
            "00 00 " // 0
            "C0 17 " // CRC16 0x17C0
        );
        QTest::newRow("SET_ELE_LUT(0x0C)") << QByteArray(
            "A5 5A B4 00 0C " // header, length 180, cmd 0x0C
            "01 " // nEleLutEntryCnt 1
            "00 00 " // 0
            "24 FA 00 00 94 11 00 00 " // eleLut[0]: angleX100 -1500, reserved 0, deltaPhase 4500
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // eleLut[1..20] absent
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 " // 0
            "04 62 " // CRC16 0x6204
        );
        QTest::newRow("SET_STS_KEY_IV(0x08)") << QByteArray(
            "A5 5A 28 00 08 " // header, length 40, cmd 0x08
            "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF " // nStsKeyHex
            "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 " // nStsIvHex
            "00 " // 0
            "41 C9 " // CRC16 0xC941
        );
        QTest::newRow("SET_STS_PARAM(0x0D)") << QByteArray(
            "A5 5A 0C 00 0D " // header, length 12, cmd 0x0D
            "01 " // nStsMode 1
            "02 " // stsSegmentNbr 2
            "03 " // stsSegmentLen 3
            "00 00 " // 0
            "52 5C " // CRC16 0x5C52
        );
        QTest::newRow("SET_FILTER_COEFF(0x0A)") << QByteArray(
            "A5 5A 0C 00 0A " // header, length 12, cmd 0x0A
            "00 " // 0
            "EE 02 " // filterCoeffX1000 750
            "00 00 " // 0
            "AA C2 " // CRC16 0xC2AA
        );
        QTest::newRow("SET_ANTENNA_PARAM(0x0E)") << QByteArray(
            "A5 5A 0E 00 0E " // header, length 14, cmd 0x0E
            "00 " // deviceType 0
            "01 " // rxAntIdA 1
            "02 " // rxAntIdB 2
            "03 " // rxAntIdC 3
            "00 " // rxAntIdD 0
            "0C " // switchAnt0Io 12
            "01 " // switchAnt0Polarity 1
            "DA 35 " // CRC16 0x35DA
        );
    }

    void setPackets()
    {
        QFETCH(QByteArray, expected);
        const QVariantMap base = responderConfig();
        const QVector<SetPacket> packets = buildSetPackets(base, mergeConfig(base, {}));
        QCOMPARE(packets.size(), 9);
        QCOMPARE(packetNamed(packets, QString::fromLatin1(QTest::currentDataTag())).toHex(' '),
                 bytesOf(expected).toHex(' '));
    }

    // Missing keys take their defaults, limits apply, and an initiator sends its own initMacAddr
    // with the preamble index the module reported, whatever the override says.
    void setPacketsOfAnInitiator_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("SET_MAC_ADDR(0x04)") << QByteArray(
            "A5 5A 0C 00 04 " // header, length 12, cmd 0x04
            "01 " // deviceType 1
            "4D 3C " // initMacAddr 0x3C4D (an initiator)
            "0B " // nPreambleIndex 11 as read, not the override 20
            "00 " // 0
            "AC 9B " // CRC16 0x9BAC
        );
        QTest::newRow("SET_RANGING_PARAM(0x06)") << QByteArray(
            "A5 5A 18 00 06 " // header, length 24, cmd 0x06
            "00 00 00 " // 0
            "64 00 00 00 " // rangingTimeInterval 100
            "05 00 00 00 " // retryBackoffMaxMs missing: 5
            "00 9E 07 00 " // dstwrRespTimeDelay missing: 499200
            "FA " // txPower -6
            "0F " // dataRate missing: 15
            "54 8E " // CRC16 0x8E54
        );
        QTest::newRow("SET_FILTER_COEFF(0x0A)") << QByteArray(
            "A5 5A 0C 00 0A " // header, length 12, cmd 0x0A
            "00 " // 0
            "E8 03 " // filterCoeffX1000 1500, at most 1000
            "00 00 " // 0
            "03 D2 " // CRC16 0xD203
        );
        QTest::newRow("SET_ANTENNA_PARAM(0x0E)") << QByteArray(
            "A5 5A 0E 00 0E " // header, length 14, cmd 0x0E
            "01 " // deviceType 1
            "02 " // rxAntIdA missing: rxAntId 2
            "03 " // rxAntIdB 7, at most 3
            "03 " // rxAntIdC 3
            "00 " // rxAntIdD 0
            "0C " // switchAnt0Io 12
            "01 " // switchAnt0Polarity 5: 1
            "0A E9 " // CRC16 0xE90A
        );
    }

    void setPacketsOfAnInitiator()
    {
        QFETCH(QByteArray, expected);
        const QVariantMap base = initiatorConfig();
        const QVariantMap override{{key::nPreambleIndex, 20}};
        const QVector<SetPacket> packets = buildSetPackets(base, mergeConfig(base, override));
        QCOMPARE(packetNamed(packets, QString::fromLatin1(QTest::currentDataTag())).toHex(' '),
                 bytesOf(expected).toHex(' '));
    }

    void getRequests()
    {
        QCOMPARE(getConfigRequest().toHex(' '), bytesOf("A5 5A 08 00 02 00 04 1C").toHex(' '));
        QCOMPARE(getEuiRequest().toHex(' '), bytesOf("A5 5A 08 00 09 00 FE C0").toHex(' '));
        QCOMPARE(getEleLutRequest().toHex(' '), bytesOf("A5 5A 08 00 0B 00 9C A6").toHex(' '));
    }

    // Every structure's fields cover its payload once, without gaps or overlaps, so a field
    // moved by one byte shows here as well as in the frames above.
    void layoutsTileTheirFrames()
    {
        QVector<const StructDef *> all = receivedStructDefs();
        all += setPacketDefs();
        for (const StructDef *def : std::as_const(all)) {
            QVector<int> owner(def->minLength, 0);
            for (const FieldDef &f : def->fields) {
                for (int i = f.offset; i < f.endOffset(); ++i) {
                    QVERIFY2(i >= kPayloadOffset && i < def->minLength - 2, qPrintable(QLatin1String(def->structName)));
                    ++owner[i];
                }
            }
            for (int i = kPayloadOffset; i < def->minLength - 2; ++i)
                QVERIFY2(owner.at(i) == 1, qPrintable(QStringLiteral("%1 byte %2").arg(QLatin1String(def->structName)).arg(i)));
        }
    }

    // Each schema row names fields that exist, and every field of a SET packet that is not
    // reserved is written by some key.
    void schemaNamesRealFields()
    {
        QSet<QString> keys;
        QSet<QByteArray> written;
        for (const ConfigKeyDef &k : configSchema()) {
            QVERIFY2(!keys.contains(k.key), k.key.data());
            keys.insert(k.key);
            const StructDef *source = structDefForCommand(k.sourceCommand);
            QVERIFY2(source, k.key.data());
            const bool list = k.type == ConfigValueType::EntryList;
            const auto exists = [list](const StructDef &def, const char *field) {
                return list ? findField(def, QLatin1String(entryFieldName(field, 0, ".reserved"))) != nullptr
                            : findField(def, QLatin1String(field)) != nullptr;
            };
            QVERIFY2(exists(*source, k.sourceField), k.key.data());
            for (const ConfigWrite &w : k.writes) {
                if (!w.command)
                    continue;
                const StructDef *packet = setPacketDefForCommand(w.command);
                QVERIFY2(packet && exists(*packet, w.field), k.key.data());
                written.insert(QByteArray::number(w.command) + ':' + QByteArray(w.field).split('[').first());
            }
        }
        QCOMPARE(keys.size(), 48);
        for (const StructDef *def : setPacketDefs()) {
            for (const FieldDef &f : def->fields) {
                const QByteArray name = QByteArray(f.name).split('[').first();
                if (!name.startsWith("reserved"))
                    QVERIFY2(written.contains(QByteArray::number(def->command) + ':' + name), f.name);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGoldenBytes)
#include "tst_goldenbytes.moc"
