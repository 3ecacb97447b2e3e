#include "output/outputsample.h"

#include "link/recordformat.h"
#include "position/positioncore.h"

#include <array>


namespace uwb {
namespace {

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

// ',"name":' for every column, made once: one append per key.
const QByteArray &keyChunk(int column)
{
    static const std::array<QByteArray, RecordColumnCount> chunks = [] {
        std::array<QByteArray, RecordColumnCount> out;
        for (int c = 0; c < RecordColumnCount; ++c)
            out[size_t(c)] = QByteArray(",\"") + kRecordColumnNames[c] + "\":";
        return out;
    }();
    return chunks[size_t(column)];
}

} // namespace

QString moduleText(const RangingSample &sample)
{
    return QLatin1String("0x") + QString::number(sample.myMac, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

QLatin1String roleText(quint8 deviceType)
{
    return deviceType == 0 ? QLatin1String("RESP") : QLatin1String("INIT");
}

QByteArray sampleObjectJson(const HubSample &s, LocalTimeTexts &times)
{
    // The recording's own line, cut at its commas: no field of it holds one.
    QString line;
    appendRecordFields(line, s.sample, s.receivedMs, times);
    const QByteArray fields = line.toLatin1();

    QByteArray out;
    out.reserve(fields.size() + 420);
    // The recording's local date text gives way to the float seconds that plotting tools expect;
    // timestamp_ms carries the same instant.
    const QByteArray &first = keyChunk(RecordTimestamp);
    out += '{';
    out.append(first.constData() + 1, first.size() - 1);
    const qint64 ms = s.receivedMs;
    const qint64 whole = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    out += QByteArray::number(whole);
    out += '.';
    out += QByteArray::number(ms - whole * 1000).rightJustified(3, '0');
    qsizetype start = fields.indexOf(',') + 1; // past the date text
    for (int c = RecordTimestamp + 1; c < RecordColumnCount && start > 0; ++c) {
        qsizetype end = fields.indexOf(',', start);
        if (end < 0)
            end = fields.size();
        out += keyChunk(c);
        const QByteArrayView field(fields.constData() + start, end - start);
        if (isTextColumn(c)) {
            // Every text here is a hexadecimal number: nothing to escape.
            out += '"';
            out += field;
            out += '"';
        } else {
            out += field;
        }
        start = end + 1;
    }
    out += ",\"module\":\"";
    out += moduleText(s.sample).toLatin1();
    out += "\",\"role\":\"";
    out += roleText(s.sample.deviceType);
    out += "\"}";
    return out;
}

} // namespace uwb
