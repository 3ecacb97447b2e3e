// The recording loader on arbitrary file contents: never a crash or a hang; an accepted load holds
// at least one row, sorted by time, with relMs from the first time and the duration from the last;
// the plain-ASCII fast path and the general CSV path agree on every frame, count and text.
#include "playback/recordingloader.h"


#include <cstdint>
#include <cstring>

namespace {
uwb::RecordingParse parse(const QByteArray &bytes, bool generalOnly)
{
    uwb::LoadOptions options;
    options.generalPathOnly = generalOnly;
    return uwb::parseRecordingBytes(bytes, options);
}

bool sameFrame(const uwb::PlaybackFrame &a, const uwb::PlaybackFrame &b)
{
    return a.timeMs == b.timeMs && a.relMs == b.relMs && a.sample == b.sample;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const uwb::RecordingParse fast = parse(bytes, false);
    const uwb::RecordingParse general = parse(bytes, true);
    if (fast.ok != general.ok || fast.errorText != general.errorText || fast.skippedRows != general.skippedRows
        || fast.frames.size() != general.frames.size())
        __builtin_trap();
    for (qsizetype i = 0; i < fast.frames.size(); ++i) {
        if (!sameFrame(fast.frames.at(i), general.frames.at(i)))
            __builtin_trap();
    }
    if (!fast.ok) {
        if (!fast.frames.isEmpty() || fast.errorText.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (fast.frames.isEmpty() || fast.frames.first().relMs != 0)
        __builtin_trap();
    for (qsizetype i = 1; i < fast.frames.size(); ++i) {
        const uwb::PlaybackFrame &prev = fast.frames.at(i - 1);
        const uwb::PlaybackFrame &f = fast.frames.at(i);
        if (f.timeMs < prev.timeMs || f.relMs < prev.relMs || f.relMs < 0)
            __builtin_trap();
    }
    if (fast.durationMs() != fast.frames.last().relMs)
        __builtin_trap();
    return 0;
}
