// The simulated module without its terminal: requests in, frames out, as the tool's own
// stream reader and payload readers see them.

#include "tools/simcore.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/payloads.h"
#include "link/layouts.h"
#include "link/setpackets.h"
#include "tools/simconfig.h"
#include "link/streamreader.h"

#include <QtMath>
#include <QTest>

using namespace sim;

namespace {

using StatusByCommand = QHash<quint8, quint8>;

// Common starting point: the tests change single fields on top of it, so its values are part of
// their expectations. At 50 Hz a ranging frame is due every 20 ms, and the order of the three
// peers is the order in which streamsRangingFramesForTheRole expects them to report.
SimOptions baseOptions()
{
    SimOptions o;
    o.deviceType = 0;
    o.ownMac = 0x1001;
    o.peerMacs = {0x2001, 0x2002, 0x2003};
    o.rateHz = 50;
    o.seed = 17;
    return o;
}

// Writes everything queued and cuts it the way the tool does.
QVector<uwb::StreamItem> drain(ModuleSimCore &core)
{
    // The reader is new on each call, so a frame cut off at the end of one drain is not joined
    // with the bytes of the next. Drain only when whole frames are queued.
    uwb::StreamReader reader;
    // A reference is needed here: consuming a copy would leave the core's own queue full and the
    // next drain would see the same bytes again.
    OutputQueue &out = core.output();
    // The QByteArray constructor copies the bytes, so the reader keeps valid data after the queue
    // is consumed in the next step.
    reader.append(QByteArray(out.data(), out.size()));
    out.consume(out.size());
    QVector<uwb::StreamItem> items;
    uwb::StreamItem item;
    while (reader.next(item))
        items.append(item);
    return items;
}

// Keeps stream order and does not look at crcOk, so a caller that cares about damage checks it
// itself. With no match the result is empty, and callers that take value(0) from it then get a
// default item instead of an out-of-range access.
QVector<uwb::StreamItem> framesOf(const QVector<uwb::StreamItem> &items, quint8 command)
{
    QVector<uwb::StreamItem> out;
    for (const auto &i : items)
        if (i.kind == uwb::StreamItem::Frame && i.command == command)
            out.append(i);
    return out;
}

} // namespace

// Each test builds its own ModuleSimCore, so nothing carries over between them. Requests go in
// through receive(), time goes in through produce() as rising nanosecond values, and the result is
// read from the output queue, either parsed by drain() or directly by its size. Expected counts
// follow from the simulated time and the rate: no test waits on a real clock.
class TestSimCore : public QObject
{
    Q_OBJECT

private slots:
    void streamsRangingFramesForTheRole_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::newRow("RESP") << 0;
        QTest::newRow("INIT") << 1;
    }
    void streamsRangingFramesForTheRole()
    {
        QFETCH(int, deviceType);
        SimOptions o = baseOptions();
        o.deviceType = deviceType;
        ModuleSimCore core(o);
        // 400 calls 5 ms apart, so four calls fall into each 20 ms frame period. This shows that
        // the rate follows the time passed in and not the number of calls.
        for (qint64 t = 5'000'000; t <= 2'000'000'000; t += 5'000'000)
            core.produce(t);
        const auto ranging = framesOf(drain(core), uwb::cmd::Ranging);
        QCOMPARE(ranging.size(), 100); // 2 s at 50 Hz
        // The queue is already empty at this point, so this counter has to record what was taken
        // out, not what is still waiting.
        QCOMPARE(core.output().sent(OutKind::Ranging), quint64(100));
        for (int i = 0; i < ranging.size(); ++i) {
            QVERIFY(ranging.at(i).crcOk);
            QCOMPARE(ranging.at(i).bytes.size(), 40);
            uwb::RangingSample s;
            QVERIFY(uwb::readRangingSample(ranging.at(i).bytes, true, s));
            QCOMPARE(int(s.deviceType), deviceType);
            QCOMPARE(s.myMac, quint16(0x1001));
            QCOMPARE(s.peerMac, o.peerMacs.at(i % 3)); // peers take turns
            // The counter is a single byte on the wire. Comparing it with i directly works because
            // 100 frames stay below 256; a longer run would have to compare with i % 256.
            QCOMPARE(int(s.frameCount), i);
            QCOMPARE(int(s.preambleIndex), 10);
            QVERIFY(s.distanceCm >= 0 && s.distanceCm < 3000);
            QVERIFY(std::abs(s.angleRespAzimuth) <= 7500 && std::abs(s.angleInitElevation) <= 4000);
        }
    }

    // With still set, each peer's first sample becomes the reference for its later ones. The 200
    // frames are shared by three peers, so the samples are matched by peer MAC: neighbouring
    // frames come from different peers and may differ.
    void stillPeersReadTheSameEveryTime()
    {
        SimOptions o = baseOptions();
        o.still = true;
        ModuleSimCore core(o);
        for (qint64 t = 5'000'000; t <= 4'000'000'000; t += 5'000'000)
            core.produce(t);
        const auto ranging = framesOf(drain(core), uwb::cmd::Ranging);
        QCOMPARE(ranging.size(), 200);
        QHash<quint16, uwb::RangingSample> first;
        for (const auto &frame : ranging) {
            uwb::RangingSample s;
            QVERIFY(uwb::readRangingSample(frame.bytes, true, s));
            QCOMPARE(s.errorCode, quint16(0));
            QVERIFY(s.distanceCm > 0);
            if (!first.contains(s.peerMac)) {
                first.insert(s.peerMac, s);
                continue;
            }
            // value() returns a copy, and binding it to a const reference keeps that copy alive to
            // the end of the loop body.
            const uwb::RangingSample &f = first.value(s.peerMac);
            QCOMPARE(s.distanceCm, f.distanceCm);
            QCOMPARE(s.angleRespAzimuth, f.angleRespAzimuth);
            QCOMPARE(s.angleRespElevation, f.angleRespElevation);
            QCOMPARE(s.angleInitAzimuth, f.angleInitAzimuth);
            QCOMPARE(s.angleInitElevation, f.angleInitElevation);
            QCOMPARE(s.rssiX100, f.rssiX100);
        }
        // All three peers must have reported before their distances are compared. The check that
        // follows fails only if all three distances are equal; two peers at the same distance are
        // accepted.
        QCOMPARE(first.size(), 3);
        // The peers stand at their own places, not one shared one.
        QVERIFY(first.value(0x2001).distanceCm != first.value(0x2002).distanceCm
                || first.value(0x2002).distanceCm != first.value(0x2003).distanceCm);
    }

    void extendedFramesFollowTheAngle()
    {
        SimOptions o = baseOptions();
        o.peerMacs = {0x2001};
        // The intervals count ranging frames. 4 s at 50 Hz give 200 of them, so every 2nd gives
        // 100 extended frames, every 5th gives 40 debug frames and every 10th gives 20 text lines.
        o.extEvery = 2;
        o.debugEvery = 5;
        o.textEvery = 10;
        ModuleSimCore core(o);
        for (qint64 t = 5'000'000; t <= 4'000'000'000; t += 5'000'000)
            core.produce(t);
        const auto items = drain(core);
        const auto ext = framesOf(items, uwb::cmd::RangingExt);
        QCOMPARE(ext.size(), 100);
        QCOMPARE(framesOf(items, uwb::cmd::Debug).size(), 40);
        // The whole condition is evaluated before it is added, so each matching item adds 1. The
        // prefix ties the text to the options: device type 0 prints as RESP, followed by the
        // module's own MAC.
        int texts = 0;
        for (const auto &i : items)
            texts += i.kind == uwb::StreamItem::Text && i.bytes.startsWith("UWB RESP mac=0x1001");
        QCOMPARE(texts, 20);

        // The expected phase is taken from the table the core itself holds, so the check still
        // fits if the default table changes.
        const QVariantMap &config = core.config();
        const QVariantList aoa = config.value(QStringLiteral("aoaLut")).toList();
        for (const auto &frame : ext) {
            QVERIFY(frame.crcOk);
            uwb::RangingExtInfo info;
            QVERIFY(uwb::readRangingExt(frame.bytes, info));
            // The azimuth is stored as radians times 16384 at the start of the first record. A raw
            // 8192 is 0.5 rad, about 28.6 degrees. Degrees are needed because the lookup below
            // works on the table's angle column.
            const double azDeg = qRadiansToDegrees(uwb::readI32(frame.bytes, 8) / 16384.0);
            const double expected = deltaPhaseForAngle(aoa, 21, "angle", 1.0, azDeg);
            // The phase may differ from the table by less than 300 in either direction. The
            // message prints both values, since a plain failed condition would not show how far
            // apart they are.
            QVERIFY2(std::abs(info.aoaDeltaPhase[0] - expected) < 300,
                     qPrintable(QStringLiteral("%1 vs %2").arg(info.aoaDeltaPhase[0]).arg(expected)));
        }
    }

    // The fields sit at the module's own byte offsets, read here without the structure tables
    // that both the simulator's encoders and the tool's readers share.
    void streamedFramesAtTheirWireOffsets()
    {
        SimOptions o = baseOptions();
        // An extended and a debug frame with every ranging frame: 400 ms hold 20 periods of 20 ms,
        // so each of the three lists has 20 entries and can be walked by the same index.
        o.extEvery = 1;
        o.debugEvery = 1;
        ModuleSimCore core(o);
        for (qint64 t = 5'000'000; t <= 400'000'000; t += 5'000'000)
            core.produce(t);
        const auto items = drain(core);
        const auto ranging = framesOf(items, uwb::cmd::Ranging);
        const auto ext = framesOf(items, uwb::cmd::RangingExt);
        const auto debug = framesOf(items, uwb::cmd::Debug);
        QCOMPARE(ranging.size(), 20);
        QCOMPARE(ext.size(), 20);
        QCOMPARE(debug.size(), 20);
        for (const auto &f : ranging) {
            const QByteArray &b = f.bytes;
            // The length field counts the whole frame, envelope and CRC included. Header, length
            // and command fill bytes 0 to 4, so the first payload field sits at offset 5.
            QCOMPARE(uwb::readU16(b, 2), quint16(40));
            uwb::RangingSample s;
            QVERIFY(uwb::readRangingSample(b, true, s));
            QCOMPARE(int(s.deviceType), int(uwb::readU8(b, 5)));
            QCOMPARE(s.myMac, uwb::readU16(b, 6));
            QCOMPARE(s.peerMac, uwb::readU16(b, 8));
            QCOMPARE(s.preambleIndex, uwb::readU8(b, 10));
            QCOMPARE(s.distanceCm, uwb::readI32(b, 12));
            QCOMPARE(s.angleRespAzimuth, uwb::readI32(b, 16));
            QCOMPARE(s.angleRespElevation, uwb::readI32(b, 20));
            QCOMPARE(s.angleInitAzimuth, uwb::readI32(b, 24));
            QCOMPARE(s.angleInitElevation, uwb::readI32(b, 28));
            QCOMPARE(s.errorCode, uwb::readU16(b, 32));
            QCOMPARE(s.rssiX100, uwb::readI16(b, 34));
            QCOMPARE(s.frameCount, uwb::readU8(b, 36));
            QVERIFY(s.rssiX100 < 0); // a received signal is below 0 dBm
        }
        for (int i = 0; i < ext.size(); ++i) {
            const QByteArray &b = ext.at(i).bytes;
            QCOMPARE(uwb::readU16(b, 2), quint16(140));
            uwb::RangingExtInfo info;
            QVERIFY(uwb::readRangingExt(b, info));
            QCOMPARE(info.frameCount, uwb::readU8(b, 5));
            // Pairing by index relies on extEvery being 1. The extended frame has to carry the
            // same counter as the ranging frame it belongs to, because that is what links the two.
            QCOMPARE(info.frameCount, uwb::readU8(ranging.at(i).bytes, 36));
            QCOMPARE(info.rawRssiX100, uwb::readI16(b, 6));
            for (int r = 0; r < 2; ++r) {
                // Two 64-byte records follow each other from offset 8. For r = 0 the phase is at
                // 16, the pitch flag at 52 and the pitch phase at 56; for r = 1 they are at 80,
                // 116 and 120.
                const int record = 8 + 64 * r;
                QCOMPARE(info.aoaDeltaPhase[r], uwb::readI32(b, record + 8));
                QCOMPARE(info.pitchValid[r], uwb::readU8(b, record + 44) != 0);
                QCOMPARE(info.pitchDeltaPhase[r], uwb::readI32(b, record + 48));
            }
        }
        for (const auto &f : debug) {
            qint32 values[8];
            QVERIFY(uwb::readDebugValues(f.bytes, values));
            QCOMPARE(uwb::readU16(f.bytes, 2), quint16(44));
            // Eight 32-bit values from offset 8: the last starts at 36 and ends before 40, which
            // leaves four bytes of the 44, the CRC among them.
            for (int k = 0; k < 8; ++k)
                QCOMPARE(values[k], uwb::readI32(f.bytes, 8 + 4 * k));
        }
    }

    void configAnswersAtTheirWireOffsets()
    {
        ModuleSimCore core(baseOptions());
        // Three requests arrive in one read, and each has to be answered. The frames are picked by
        // command afterwards, so this test does not depend on the order of the answers.
        core.receive(uwb::getConfigRequest() + uwb::getEuiRequest() + uwb::getEleLutRequest());
        const auto items = drain(core);
        const QByteArray basic = framesOf(items, uwb::cmd::GetBasicRsp).value(0).bytes;
        const QByteArray ext = framesOf(items, uwb::cmd::GetExtRsp).value(0).bytes;
        const QByteArray eui = framesOf(items, uwb::cmd::GetEuiRsp).value(0).bytes;
        const QByteArray ele = framesOf(items, uwb::cmd::GetEleLutRsp).value(0).bytes;
        // The sizes are checked before any offset is read. A missing answer shows up as an empty
        // array, and a failed QCOMPARE leaves the test here, before the reads below run past its
        // end.
        QCOMPARE(basic.size(), 148);
        QCOMPARE(ext.size(), 244);
        QCOMPARE(eui.size(), 16);
        QCOMPARE(ele.size(), 184);
        QVariantMap map = uwb::buildConfigMap(basic, ext);
        QVERIFY(uwb::mergeElevationLut(ele, map));
        const QVariantMap &c = core.config();

        QCOMPARE(basic.mid(10, 3), QByteArray::fromHex("020001"));        // Verson 2.0.1
        // The year is little-endian: E9 07 is 0x07E9, 2025. Then 0B is month 11 and 0E is day 14.
        QCOMPARE(basic.mid(14, 4), QByteArray::fromHex("E9070B0E"));      // BuildTime 2025/11/14
        QCOMPARE(map.value(QStringLiteral("buildDateText")).toString(), QStringLiteral("2025/11/14"));
        QCOMPARE(int(uwb::readU16(basic, 6)), c.value(QStringLiteral("initMacAddr")).toInt());
        QCOMPARE(uwb::readU32(basic, 20), c.value(QStringLiteral("rxAntDelay")).toUInt());
        QCOMPARE(uwb::readU32(basic, 36), c.value(QStringLiteral("dstwrRespTimeDelay")).toUInt());
        QCOMPARE(int(uwb::readU8(basic, 44)), c.value(QStringLiteral("switchAnt0Io")).toInt());
        // Fields that can be negative are read as signed bytes. A power of -6 travels as FA and
        // would come out as 250 if read unsigned.
        QCOMPARE(int(uwb::readI8(basic, 48)), c.value(QStringLiteral("txPower")).toInt());
        QCOMPARE(int(uwb::readU8(basic, 49)), c.value(QStringLiteral("dataRate")).toInt());
        QCOMPARE(int(uwb::readI8(basic, 50)), c.value(QStringLiteral("nChannel")).toInt());
        QCOMPARE(int(uwb::readI8(basic, 51)), c.value(QStringLiteral("nPreambleIndex")).toInt());
        QCOMPARE(int(uwb::readU8(basic, 56)), c.value(QStringLiteral("stsSegmentLen")).toInt());
        // Key, IV and gain offsets touch each other: 57 + 16 = 73 and 73 + 16 = 89. A wrong length
        // in one would move the next. toHex() gives lower case while the configuration holds upper
        // case, hence the toUpper().
        QCOMPARE(QString::fromLatin1(basic.mid(57, 16).toHex().toUpper()), c.value(QStringLiteral("nStsKeyHex")).toString());
        QCOMPARE(QString::fromLatin1(basic.mid(73, 16).toHex().toUpper()), c.value(QStringLiteral("nStsIvHex")).toString());
        QCOMPARE(int(uwb::readI8(basic, 89 + 3)), c.value(QStringLiteral("nRfGainOffset")).toList().at(3).toInt());
        QCOMPARE(int(uwb::readU8(basic, 95)), c.value(QStringLiteral("antDelayVersion")).toInt());
        QCOMPARE(int(uwb::readI16(basic, 108)), c.value(QStringLiteral("rssiLutLna")).toInt());
        // Checking the last of the five 16-bit entries, at 110 + 8 = 118, covers both the start of
        // the array and its element width; the first entry alone would not show a wrong width.
        QCOMPARE(int(uwb::readI16(basic, 110 + 2 * 4)), c.value(QStringLiteral("rssiLutMixer")).toList().at(4).toInt());
        QCOMPARE(int(uwb::readI16(basic, 132)), c.value(QStringLiteral("rssiLutS3")).toList().at(0).toInt());
        QCOMPARE(int(uwb::readU16(basic, 142)), c.value(QStringLiteral("filterCoeffX1000")).toInt());

        // Both answers repeat the module's own MAC and device type, and they must agree because
        // the tool merges the two frames into one map.
        QCOMPARE(uwb::readU16(ext, 6), uwb::readU16(basic, 6));
        QCOMPARE(uwb::readU8(ext, 5), uwb::readU8(basic, 5));
        QCOMPARE(int(uwb::readU8(ext, 8)), 3);  // targetCount: the three peers
        QCOMPARE(int(uwb::readU8(ext, 9)), c.value(QStringLiteral("nAoaLutEntryCnt")).toInt());
        // A target takes four bytes: the MAC at 12, 16 and 20, and its signed preamble index two
        // bytes further on. The angle table still starts at 72 however few targets are in use.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(uwb::readU16(ext, 12 + 4 * i), baseOptions().peerMacs.at(i));
            QCOMPARE(int(uwb::readI8(ext, 14 + 4 * i)), 10);
        }
        const QVariantList aoa = c.value(QStringLiteral("aoaLut")).toList();
        const QVariantList eleLut = c.value(QStringLiteral("eleLut")).toList();
        // Entries are eight bytes wide: a 16-bit angle, two bytes not compared here, then the
        // 32-bit phase. The last one, i = 20, has its phase at 236 in the extended frame and at
        // 176 in the elevation frame. Both lists need 21 entries, as at() does not accept an index
        // past the end.
        for (int i = 0; i < 21; ++i) {
            QCOMPARE(int(uwb::readI16(ext, 72 + 8 * i)), aoa.at(i).toMap().value(QStringLiteral("angle")).toInt());
            QCOMPARE(uwb::readI32(ext, 76 + 8 * i), aoa.at(i).toMap().value(QStringLiteral("deltaPhase")).toInt());
            QCOMPARE(int(uwb::readI16(ele, 12 + 8 * i)), eleLut.at(i).toMap().value(QStringLiteral("angleX100")).toInt());
            QCOMPARE(uwb::readI32(ele, 16 + 8 * i), eleLut.at(i).toMap().value(QStringLiteral("deltaPhase")).toInt());
        }
        QCOMPARE(int(uwb::readU8(ele, 8)), c.value(QStringLiteral("nEleLutEntryCnt")).toInt());
        QCOMPARE(QString::fromLatin1(eui.mid(5, 8).toHex().toUpper()), QStringLiteral("70B3D5F1C2A40017"));
    }

    void answersGetConfigInTheChosenOrder_data()
    {
        QTest::addColumn<bool>("basicFirst");
        QTest::newRow("basic first") << true;
        QTest::newRow("ext first") << false;
    }
    void answersGetConfigInTheChosenOrder()
    {
        QFETCH(bool, basicFirst);
        SimOptions o = baseOptions();
        o.basicFirst = basicFirst;
        ModuleSimCore core(o);
        // A request split over two reads is still one request.
        const QByteArray request = uwb::getConfigRequest();
        // Three bytes do not even complete the length field. The core has to stay silent and keep
        // them until the next receive() brings the rest.
        core.receive(request.left(3));
        QVERIFY(core.output().isEmpty());
        core.receive(request.mid(3) + uwb::getEuiRequest() + uwb::getEleLutRequest());
        const auto items = drain(core);
        // Two answers for the configuration request and one each for the EUI and the elevation
        // table. basicFirst swaps the first two only; the other positions stay fixed.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0).command, basicFirst ? uwb::cmd::GetBasicRsp : uwb::cmd::GetExtRsp);
        QCOMPARE(items.at(1).command, basicFirst ? uwb::cmd::GetExtRsp : uwb::cmd::GetBasicRsp);
        QCOMPARE(items.at(2).command, uwb::cmd::GetEuiRsp);
        QCOMPARE(items.at(3).command, uwb::cmd::GetEleLutRsp);
        for (const auto &i : items)
            QVERIFY(i.crcOk);
        const QByteArray basic = items.at(basicFirst ? 0 : 1).bytes;
        const QByteArray ext = items.at(basicFirst ? 1 : 0).bytes;
        QVariantMap map = uwb::buildConfigMap(basic, ext);
        QCOMPARE(map.value(QStringLiteral("targets")).toList().at(1).toMap().value(QStringLiteral("mac")).toInt(),
                 0x2002);
        QVERIFY(uwb::mergeElevationLut(items.at(3).bytes, map));
        QCOMPARE(uwb::euiHexFromFrame(items.at(2).bytes), QStringLiteral("70B3D5F1C2A40017"));
    }

    // Both outcomes are given per row: the status in the answer and the value stored afterwards.
    // 640 is the value the packet carries and 800 the one held before, so 800 means that nothing
    // was applied. "other refused" shows that a refusal is limited to its own command.
    void setAnswersNameTheCommand_data()
    {
        QTest::addColumn<StatusByCommand>("refuse");
        QTest::addColumn<bool>("damage");
        QTest::addColumn<int>("status");  // -1: no answer
        QTest::addColumn<int>("filterAfter");
        QTest::addColumn<bool>("silent");

        QTest::newRow("accepted") << StatusByCommand() << false << 0 << 640 << false;
        QTest::newRow("bad CRC") << StatusByCommand() << true << int(kStatusBadCrc) << 800 << false;
        QTest::newRow("refused") << StatusByCommand{{uwb::cmd::SetFilterCoeff, 9}} << false << 9 << 800 << false;
        QTest::newRow("other refused") << StatusByCommand{{uwb::cmd::SetAoaLut, 9}} << false << 0 << 640 << false;
        QTest::newRow("silent") << StatusByCommand() << false << -1 << 800 << true;
    }
    void setAnswersNameTheCommand()
    {
        // The alias is needed here: QFETCH is a macro, and the comma in QHash<quint8, quint8>
        // would split its argument in two.
        QFETCH(StatusByCommand, refuse);
        QFETCH(bool, damage);
        QFETCH(int, status);
        QFETCH(int, filterAfter);
        QFETCH(bool, silent);
        SimOptions o = baseOptions();
        o.refuse = refuse;
        if (silent)
            o.silent.insert(uwb::cmd::SetFilterCoeff);
        ModuleSimCore core(o);

        core.receive(uwb::getConfigRequest());
        auto items = drain(core);
        // The base is read over the link, as the tool would do it, and not from core.config(). The
        // SET packet is then built from the same values the module reported.
        const QVariantMap base = uwb::buildConfigMap(framesOf(items, uwb::cmd::GetBasicRsp).value(0).bytes,
                                                     framesOf(items, uwb::cmd::GetExtRsp).value(0).bytes);
        QVERIFY(!base.isEmpty());
        QVariantMap override;
        override.insert(QStringLiteral("filterCoeffX1000"), 640);
        const auto packets = uwb::buildSetPackets(base, uwb::mergeConfig(base, override));
        // Packets are found by command, not by a fixed position. The range check comes first
        // because at() must not be given -1 or an index past the end.
        const int index = uwb::setPacketIndexForCommand(uwb::cmd::SetFilterCoeff);
        QVERIFY(index >= 0 && index < packets.size());
        QByteArray packet = packets.at(index).bytes;
        // Byte 6 lies in the payload. Flipping one bit there breaks the CRC but leaves header,
        // length and command intact, so the module can still name the command in its answer.
        if (damage)
            packet[6] = char(packet.at(6) ^ 0x40);
        core.receive(packet);
        items = drain(core);
        if (status < 0) {
            QVERIFY(items.isEmpty());
        } else {
            QCOMPARE(items.size(), 1);
            QVERIFY(items.at(0).crcOk);
            uwb::SetResponse rsp;
            QVERIFY(uwb::readSetResponse(items.at(0).bytes, rsp));
            QCOMPARE(rsp.responseCmd, uwb::cmd::SetFilterCoeff);
            QCOMPARE(int(rsp.status), status);
        }
        // Reading the configuration again checks the effect separately from the answer. It would
        // catch a packet that is refused but applied, accepted but lost, or applied in silence.
        core.receive(uwb::getConfigRequest());
        items = drain(core);
        const QVariantMap after = uwb::buildConfigMap(framesOf(items, uwb::cmd::GetBasicRsp).value(0).bytes,
                                                      framesOf(items, uwb::cmd::GetExtRsp).value(0).bytes);
        QCOMPARE(after.value(QStringLiteral("filterCoeffX1000")).toInt(), filterAfter);
    }

    void anyRequestBytesLeaveAWorkingModule()
    {
        ModuleSimCore core(baseOptions());
        // A fixed seed makes all 400 rounds repeatable, so a failure comes back with the same
        // bytes.
        QRandomGenerator rng(23);
        const quint8 setCommands[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0C, 0x0D, 0x0E};
        int answered = 0;
        for (int round = 0; round < 400; ++round) {
            // Noise, then a SET packet of the right size whose fields are random but whose CRC is good.
            QByteArray noise(rng.bounded(64), '\0');
            for (char &c : noise)
                c = char(rng.bounded(256));
            // The bound has to match the number of commands in the array: 9 gives indexes 0 to 8.
            const quint8 command = setCommands[rng.bounded(9)];
            // buildFrame adds the envelope again, so its size is taken off here. With the right
            // length and a good CRC the random fields get past the frame checks and reach the code
            // that applies them.
            QByteArray payload(setPacketLength(command) - uwb::kEnvelopeOverhead, '\0');
            for (char &c : payload)
                c = char(rng.bounded(256));
            core.receive(noise + uwb::buildFrame(command, payload));
            // Draining in every round also keeps the queue away from its backlog limit.
            answered += framesOf(drain(core), uwb::cmd::SetRsp).size();
        }
        QVERIFY(answered >= 300); // noise may swallow some packets, never the module
        core.receive(QByteArray(8, '\0') + uwb::getConfigRequest());
        const auto items = drain(core);
        const QVariantMap map = uwb::buildConfigMap(framesOf(items, uwb::cmd::GetBasicRsp).value(0).bytes,
                                                    framesOf(items, uwb::cmd::GetExtRsp).value(0).bytes);
        QVERIFY(!map.isEmpty());
        // The stream has to survive whatever the accepted packets stored. Values are random by
        // now, so only the CRC of the frames is checked, not their content or number.
        for (qint64 t = 5'000'000; t <= 200'000'000; t += 5'000'000)
            core.produce(t);
        for (const auto &f : framesOf(drain(core), uwb::cmd::Ranging))
            QVERIFY(f.crcOk);
    }

    void droppedAnswersAreCountedNotSent()
    {
        SimOptions o = baseOptions();
        // A share of 1.0 drops every answer, which takes chance out of the test. One configuration
        // request is owed two answers, basic and extended, hence the count of 2.
        o.faults.dropAnswersShare = 1.0;
        ModuleSimCore core(o);
        core.receive(uwb::getConfigRequest());
        QVERIFY(core.output().isEmpty());
        QCOMPARE(core.faults().droppedAnswers(), quint64(2));
    }

    void fullQueueStopsTheStream()
    {
        ModuleSimCore core(baseOptions());
        qint64 t = 0;
        // Nobody writes the queue out: it stops growing at the backlog limit.
        for (int i = 0; i < 200000 && core.output().size() <= ModuleSimCore::kMaxBacklog; ++i)
            core.produce(t += 20'000'000);
        const qsizetype full = core.output().size();
        for (int i = 0; i < 100; ++i)
            core.produce(t += 20'000'000);
        QCOMPARE(core.output().size(), full);
        // The queue may pass the limit by one ranging frame of 40 bytes, because a frame that
        // starts below the limit is still queued whole.
        QVERIFY(full <= ModuleSimCore::kMaxBacklog + 40);
        QVERIFY(core.summaryLine().contains(QStringLiteral("skipped=")));
        // Nothing was consumed, so every sent counter is still zero although the queue is full:
        // queued bytes do not count as sent.
        QVERIFY(core.summaryLine().startsWith(QStringLiteral("sent ranging=0 ext=0 debug=0 text=0 bytes=0")));
    }
};

// Runs without a GUI application object, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSimCore)
#include "tst_simcore.moc"
