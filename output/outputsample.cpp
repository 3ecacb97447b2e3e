#include "output/outputsample.h"

#include "link/recordformat.h"
#include "position/positioncore.h"

#include <QStringList>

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

void appendKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\":";
}

void appendString(QByteArray &out, QStringView text)
{
    // Every text here is a date, a hexadecimal number or a role name: nothing to escape.
    out += '"';
    out += text.toLatin1();
    out += '"';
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
    const QList<QStringView> fields = QStringView(line).split(QLatin1Char(','));

    QByteArray out;
    out.reserve(line.size() + 420);
    out += '{';
    // The recording's local date text gives way to the float seconds that plotting tools expect;
    // timestamp_ms carries the same instant.
    appendKey(out, kRecordColumnNames[RecordTimestamp]);
    const qint64 ms = s.receivedMs;
    const qint64 whole = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    out += QByteArray::number(whole);
    out += '.';
    out += QByteArray::number(ms - whole * 1000).rightJustified(3, '0');
    for (int c = RecordTimestamp + 1; c < RecordColumnCount && c < fields.size(); ++c) {
        out += ',';
        appendKey(out, kRecordColumnNames[c]);
        if (isTextColumn(c))
            appendString(out, fields.at(c));
        else
            out += fields.at(c).toLatin1();
    }
    out += ',';
    appendKey(out, "module");
    appendString(out, moduleText(s.sample));
    out += ',';
    appendKey(out, "role");
    appendString(out, QString(roleText(s.sample.deviceType)));
    out += '}';
    return out;
}

} // namespace uwb
