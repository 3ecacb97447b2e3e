// Cost of the widget-free receive path per frame: cutting frames out of a byte stream, reading a
// ranging sample, building the inspection map (alone, and over a stream of 8 peers with rows
// shared between frames), masking a frame dump, writing log entries, and a whole SET packet build.
// Usage: bench_linkcore [frames]   (default 200000)
#include "link/configmap.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/frameinfo.h"
#include "link/logtimestamp.h"
#include "link/seriallogfile.h"
#include "link/payloads.h"
#include "link/setpackets.h"
#include "link/stsmask.h"
#include "link/streamreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Turns a total time into cost per item. With 200000 items in 100000000 ns, perItemUs is 100000000
// / 1000 / 200000 = 0.5 us, printed as 2000000 items/s. The second test avoids dividing by a time
// of zero.
void report(const char *what, qint64 ns, int count)
{
    const double perItemUs = double(ns) / 1000.0 / count;
    std::printf("%-44s %9.3f us/item  %12.0f items/s\n", what, perItemUs, perItemUs > 0 ? 1e6 / perItemUs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // toInt() gives 0 for text that is no number; qMax raises that, and a negative count, to 1, so
    // no loop below divides its time by zero frames.
    const int frames = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 200000;

    // A stream of ranging frames with a text line every 100 frames, fed in 4 KiB reads.
    QByteArray stream;
    for (int i = 0; i < frames; ++i) {
        uwb::RangingSample s;
        s.myMac = 0x1234; s.peerMac = quint16(0x2000 + i % 8); s.distanceCm = 100 + i % 500;
        s.angleRespAzimuth = i % 9000; s.frameCount = quint8(i);
        stream += uwb::encodeRangingFrame(s);
        // Lines go in after frames 0, 100, 200 and so on, 2000 of them by default, so the reader
        // has to tell text from frames while cutting.
        if (i % 100 == 0)
            stream += "status ok\r\n";
    }

    QElapsedTimer t;
    uwb::StreamReader reader;
    uwb::StreamItem item;
    int cut = 0;
    qint64 distanceSum = 0;
    t.start();
    // 4096 is not a multiple of the 40-byte frame, so frames straddle the reads and the reader has
    // to join their halves. qMin shortens the last read to what is left.
    for (qsizetype off = 0; off < stream.size(); off += 4096) {
        reader.append(stream.constData() + off, qMin<qsizetype>(4096, stream.size() - off));
        while (reader.next(item)) {
            if (item.kind == uwb::StreamItem::Frame)
                ++cut;
        }
    }
    // Divides by the frames cut, so the time spent on text lines and appends is spread over the
    // frames.
    report("StreamReader: cut 40-byte frames", t.nsecsElapsed(), cut);

    const QByteArray ranging = uwb::encodeRangingFrame(uwb::RangingSample());
    uwb::RangingSample sample;
    t.restart();
    for (int i = 0; i < frames; ++i) {
        uwb::readRangingSample(ranging, true, sample);
        distanceSum += sample.distanceCm;
    }
    report("readRangingSample", t.nsecsElapsed(), frames);

    int rows = 0;
    t.restart();
    for (int i = 0; i < frames; ++i) {
        // Both CRC calls sit inside the timed loop, so their cost is part of this figure.
        const QVariantMap info = uwb::buildFrameInfo(ranging, 0x01, uwb::storedCrc(ranging), uwb::computedCrc(ranging), true);
        rows += int(info.size());
    }
    report("buildFrameInfo 0x01 (40 bytes)", t.nsecsElapsed(), frames);

    // A stream as 8 peers send it: per-peer distances and angles that move, a frame counter.
    QList<QByteArray> peerFrames;
    // Built before the timer starts. Frame 20 has peer 0x1005 and distance 300 + 4 * 40 + 2 = 462.
    for (int i = 0; i < 4096; ++i) {
        uwb::RangingSample s;
        s.deviceType = 1;
        s.myMac = 0x2001;
        s.peerMac = quint16(0x1001 + i % 8);
        s.distanceCm = 300 + (i % 8) * 40 + (i / 8) % 50;
        // The remainder is shifted to cover both signs, -4500 to 4499: i = 200 gives 7400 - 4500 =
        // 2900.
        s.angleRespAzimuth = (i * 37) % 9000 - 4500;
        s.angleRespElevation = (i * 11) % 3000 - 1500;
        s.frameCount = quint8(i);
        peerFrames << uwb::encodeRangingFrame(s);
    }
    // One builder serves the whole loop, so rows kept from earlier frames can be used for later
    // ones.
    uwb::FrameInfoBuilder builder;
    t.restart();
    for (int i = 0; i < frames; ++i) {
        // 4096 is a multiple of both 8 and 256, so peer order and frame counter run on without a
        // jump when the list starts again.
        const QByteArray &f = peerFrames.at(i % peerFrames.size());
        const QVariantMap info = builder.build(f, 0x01, uwb::storedCrc(f), uwb::computedCrc(f), true);
        rows += int(info.size());
    }
    report("FrameInfoBuilder 0x01 stream, 8 peers", t.nsecsElapsed(), frames);

    {
        // Two entries per frame ("[RX_FRAME]" and "[RANGE]" sized), batched as one read's lines are.
        QTemporaryDir dir;
        // Declared after dir, so the log is destroyed before its folder is removed.
        uwb::SerialLogFile log(dir.path());
        uwb::LogTimeStamp stamp;
        const QString rx = QStringLiteral("[RX_FRAME] CMD=0X01 LEN=40 CRC=OK RAW=") + uwb::frameHexMasked(ranging);
        const QString range = QStringLiteral("[12:00:00.000] [RANGE] TYPE=1 MY=0X2001 PEER=0X1001 DIST=3.45M ERR=0X0000 FRAME=7 CRC=OK");
        const qint64 start = 1790000000000;
        t.restart();
        for (int i = 0; i < frames; ++i) {
            if (i % 12 == 0)
                log.beginBatch();
            // The integer division moves the time by 1 ms every three frames, so six entries in a
            // row share one stamp.
            stamp.set(start + i / 3);
            log.write(stamp, rx);
            log.write(stamp, range);
            if (i % 12 == 11)
                log.endBatch();
        }
        // Closes a batch left open when the count is no multiple of 12: 200000 frames leave 8 in
        // the last one.
        log.endBatch();
        report("SerialLogFile: two entries of a frame", t.nsecsElapsed(), frames);
    }

    const QByteArray ext = uwb::encodeRangingExtFrame(uwb::RangingExtValues());
    const int extFrames = qMax(1, frames / 4);
    t.restart();
    // Zeros are passed for both CRC values, so unlike the 0x01 runs this time holds no storedCrc
    // or computedCrc call.
    for (int i = 0; i < extFrames; ++i)
        rows += int(uwb::buildFrameInfo(ext, 0x81, 0, 0, true).size());
    report("buildFrameInfo 0x81 (140 bytes)", t.nsecsElapsed(), extFrames);

    QVariantMap config;
    config.insert(QStringLiteral("initMacAddr"), 0x1234);
    config.insert(QStringLiteral("nStsKeyHex"), QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    const QByteArray basic = uwb::encodeBasicResponse(config);
    const QByteArray extRsp = uwb::encodeExtResponse(config);
    // A fortieth of the frames, 5000 by default, for the larger builds; qMax keeps at least one
    // run when fewer than 40 frames are asked for.
    const int rare = qMax(1, frames / 40);
    t.restart();
    for (int i = 0; i < rare; ++i)
        rows += int(uwb::buildFrameInfo(extRsp, 0x84, 0, 0, true).size());
    report("buildFrameInfo 0x84 (244 bytes, 116 rows)", t.nsecsElapsed(), rare);

    t.restart();
    int hexChars = 0;
    for (int i = 0; i < frames; ++i)
        hexChars += int(uwb::frameHexMasked(ranging).size());
    report("frameHexMasked 40 bytes", t.nsecsElapsed(), frames);

    t.restart();
    for (int i = 0; i < rare; ++i)
        rows += int(uwb::buildConfigMap(basic, extRsp).size());
    report("buildConfigMap", t.nsecsElapsed(), rare);

    // Built once more outside the timing, so the next figure covers buildSetPackets alone.
    const QVariantMap map = uwb::buildConfigMap(basic, extRsp);
    t.restart();
    for (int i = 0; i < rare; ++i)
        rows += int(uwb::buildSetPackets(map, map).size());
    report("buildSetPackets (all nine)", t.nsecsElapsed(), rare);

    // Printing the totals keeps the loops' results in use. rows adds up several measurements, so
    // it compares only between runs with the same frame count.
    std::printf("(checks: %d frames cut, distance sum %lld, %d rows, %d hex chars)\n", cut,
                static_cast<long long>(distanceSum), rows, hexChars);
    return 0;
}
