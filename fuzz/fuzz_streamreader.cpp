// Arbitrary bytes in arbitrary chunks through the stream reader and the readers a frame is
// dispatched to. Checks: no crash, no hang, the buffer never holds more than a partial frame, and
// the maps of a stream's builder (rows shared across frames) equal a frame's own map.
#include "link/configmap.h"
#include "link/frame.h"
#include "link/frameinfo.h"
#include "link/payloads.h"
#include "link/streamreader.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// The last frame of one command in this input, with the map the stream's builder gave it.
struct LastFrame {
    uwb::StreamItem item;
    QVariantMap built;
    int frames = 0; // of this command in this input
};

void dispatch(const uwb::StreamItem &item, uwb::FrameInfoBuilder &builder, LastFrame &last, bool holdPrevious)
{
    // A consumer that still holds the previous map makes the builder copy before it changes
    // anything; one that let go has it changed in place. Both ways are taken, by the first byte.
    if (!holdPrevious)
        last.built = QVariantMap();
    last.built = builder.build(item.bytes, item.command, item.receivedCrc, item.computedCrc, item.crcOk);
    last.item = item;
    ++last.frames;
    uwb::RangingSample sample;
    uwb::readRangingSample(item.bytes, item.crcOk, sample);
    uwb::RangingExtInfo ext;
    uwb::readRangingExt(item.bytes, ext);
    qint32 debug[8];
    uwb::readDebugValues(item.bytes, debug);
    uwb::SetResponse rsp;
    uwb::readSetResponse(item.bytes, rsp);
    QVariantMap map;
    uwb::mergeElevationLut(item.bytes, map);
    uwb::euiHexFromFrame(item.bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the chunk size, as a port delivers reads of varying length, and
    // whether each command's previous map is still held while the next is built.
    const size_t chunk = 1 + data[0] % 97;
    const bool holdPrevious = (data[0] / 97) % 2 == 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t remaining = size - 1;
    uwb::StreamReader reader;
    uwb::StreamItem item;
    uwb::FrameInfoBuilder builder;
    std::array<LastFrame, 256> last;
    while (remaining > 0) {
        const size_t n = remaining < chunk ? remaining : chunk;
        reader.append(bytes, static_cast<qsizetype>(n));
        bytes += n;
        remaining -= n;
        while (reader.next(item)) {
            if (item.kind == uwb::StreamItem::Frame)
                dispatch(item, builder, last[item.command], holdPrevious);
        }
        if (reader.bufferedBytes() >= uwb::kMaxFrameLength)
            abort();
    }
    // The oracle, once per command and input: a fresh build of the command's last frame, the one
    // whose map rests on the most rows shared from earlier frames. (Every shorter stream is an
    // input of its own, so each frame is the last one in some input.) A command's only frame was
    // built by a builder with nothing kept for that command, the fresh build itself: nothing to compare.
    for (const LastFrame &l : last) {
        if (l.frames > 1
            && uwb::buildFrameInfo(l.item.bytes, l.item.command, l.item.receivedCrc, l.item.computedCrc, l.item.crcOk)
                   != l.built)
            abort();
    }
    return 0;
}
