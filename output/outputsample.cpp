#include "output/outputsample.h"

#include "link/recordformat.h"

#include <array>
#include <cstring>

namespace uwb {
namespace {

// The longest object: every key, every number at its widest, module and role.
constexpr qsizetype kMaxObjectSize = 1024;

// The columns whose recording text is not a number: they travel as JSON strings.
bool isTextColumn(int c)
{
    switch (static_cast<RecordColumn>(c)) {
    case RecordTimestamp:
    case RecordCmd:
    case RecordMyMac:
    case RecordPeerMac:
    case RecordErrorCode:
        return true;
    default:
        return false;
    }
}

// Before each column's value: ',"name":' (and the opening quote of a text), made once.
struct KeyChunk
{
    char text[32];
    int size;
};
const std::array<KeyChunk, RecordColumnCount> &keyChunks()
{
    static const std::array<KeyChunk, RecordColumnCount> chunks = [] {
        std::array<KeyChunk, RecordColumnCount> out{};
        for (int c = 0; c < RecordColumnCount; ++c) {
            QByteArray chunk = QByteArray(c == 0 ? "{\"" : ",\"") + kRecordColumnNames[c] + "\":";
            if (isTextColumn(c) && c != RecordTimestamp)
                chunk += '"';
            Q_ASSERT(chunk.size() < qsizetype(sizeof out[0].text));
            std::memcpy(out[size_t(c)].text, chunk.constData(), size_t(chunk.size()));
            out[size_t(c)].size = int(chunk.size());
        }
        return out;
    }();
    return chunks;
}

char *putKey(char *p, int column)
{
    const KeyChunk &k = keyChunks()[size_t(column)];
    std::memcpy(p, k.text, size_t(k.size));
    return p + k.size;
}

char *putText(char *p, const char *text)
{
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

char *putUnsigned(char *p, quint64 v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Negated in 64 bits: the most negative 32-bit value (an absent angle) has no positive twin there.
quint64 magnitude(qint64 v)
{
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

char *putSigned(char *p, qint64 v)
{
    if (v < 0)
        *p++ = '-';
    return putUnsigned(p, magnitude(v));
}

// `v` in units of 10^-places, as a decimal with exactly `places` digits after the point.
char *putFixed(char *p, qint64 v, int places)
{
    quint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const quint64 m = magnitude(v);
    if (v < 0)
        *p++ = '-';
    p = putUnsigned(p, m / scale);
    *p++ = '.';
    for (scale /= 10; scale != 0; scale /= 10)
        *p++ = char('0' + m / scale % 10);
    return p;
}

// The recording writes hundredths as value / 100.0 to three decimals. A hundredth is exact in
// decimal and far from a rounding step at the third place for any 32-bit value, so that text
// is the integer's own digits: sign, whole part, two decimals and a zero.
char *putHundredths(char *p, qint32 valueX100)
{
    p = putFixed(p, valueX100, 2);
    *p++ = '0';
    return p;
}

// "0X01", "0X00A1": the recording's hexadecimal, upper-cased as a whole.
char *putUpperHex(char *p, quint32 value, int digits, char x = 'X')
{
    static const char hex[] = "0123456789ABCDEF";
    *p++ = '0';
    *p++ = x;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *p++ = hex[(value >> shift) & 0xF];
    return p;
}

} // namespace

QString moduleText(quint16 mac)
{
    char text[8];
    const char *end = putUpperHex(text, mac, 4, 'x');
    return QString::fromLatin1(text, end - text);
}

QLatin1String roleText(quint8 deviceType)
{
    return deviceType == 0 ? QLatin1String("RESP") : QLatin1String("INIT");
}

void appendSampleObject(QByteArray &out, const HubSample &hub)
{
    const qsizetype start = out.size();
    out.resize(start + kMaxObjectSize);
    char *const begin = out.data() + start;
    char *p = begin;
    const RangingSample &s = hub.sample;
    const qint64 ms = hub.receivedMs;
    for (int c = 0; c < RecordColumnCount; ++c) {
        p = putKey(p, c);
        switch (static_cast<RecordColumn>(c)) {
        // The recording's local date text gives way to the float seconds that plotting tools
        // expect; timestamp_ms carries the same instant.
        case RecordTimestamp: p = putFixed(p, ms, 3); break;
        case RecordTimestampMs: p = putSigned(p, ms); break;
        case RecordCmd: p = putUpperHex(p, s.cmd, 2); break;
        case RecordDeviceType: p = putUnsigned(p, s.deviceType); break;
        case RecordMyMac: p = putUpperHex(p, s.myMac, 4); break;
        case RecordPeerMac: p = putUpperHex(p, s.peerMac, 4); break;
        case RecordPreambleIndex: p = putUnsigned(p, s.preambleIndex); break;
        case RecordDistanceCm: p = putSigned(p, s.distanceCm); break;
        case RecordDistanceM: p = putHundredths(p, s.distanceCm); break;
        case RecordRespAzimuthX100: p = putSigned(p, s.angleRespAzimuth); break;
        case RecordRespAzimuthDeg: p = putHundredths(p, s.angleRespAzimuth); break;
        case RecordRespElevationX100: p = putSigned(p, s.angleRespElevation); break;
        case RecordRespElevationDeg: p = putHundredths(p, s.angleRespElevation); break;
        case RecordInitAzimuthX100: p = putSigned(p, s.angleInitAzimuth); break;
        case RecordInitAzimuthDeg: p = putHundredths(p, s.angleInitAzimuth); break;
        case RecordInitElevationX100: p = putSigned(p, s.angleInitElevation); break;
        case RecordInitElevationDeg: p = putHundredths(p, s.angleInitElevation); break;
        case RecordRssiX100: p = putSigned(p, s.rssiX100); break;
        case RecordFrameCount: p = putUnsigned(p, s.frameCount); break;
        case RecordErrorCode: p = putUpperHex(p, s.errorCode, 4); break;
        case RecordCrcOk: *p++ = s.crcOk ? '1' : '0'; break;
        case RecordColumnCount: break;
        }
        // Every text here is a hexadecimal number: nothing to escape.
        if (isTextColumn(c) && c != RecordTimestamp)
            *p++ = '"';
    }
    p = putText(p, ",\"module\":\"");
    p = putUpperHex(p, s.myMac, 4, 'x');
    p = putText(p, "\",\"role\":\"");
    p = putText(p, s.deviceType == 0 ? "RESP" : "INIT");
    p = putText(p, "\"}");
    Q_ASSERT(p - begin <= kMaxObjectSize);
    out.resize(start + (p - begin));
}

QByteArray sampleObjectJson(const HubSample &s)
{
    QByteArray out;
    out.reserve(kMaxObjectSize);
    appendSampleObject(out, s);
    return out;
}

} // namespace uwb
