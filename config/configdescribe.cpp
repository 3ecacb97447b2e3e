#include "config/configdescribe.h"

#include "config/configfields.h"
#include "config/configtext.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/radiocodes.h"
#include "link/setpackets.h"

#include <QHash>

namespace uwb::config {
namespace {

namespace k = uwb::key;

struct Words
{
    QLatin1String key;
    const char *unit;
    const char *meaning;
};

// The one thing the tables do not hold: what a key is for, in words, and its unit.
constexpr Words kWords[] = {
    {k::firmwareVersion, "", "firmware version the module reports"},
    {k::buildDateText, "", "firmware build date the module reports"},
    {k::flashConfigEnable, "", "1: the module keeps its configuration in flash"},
    {k::deviceType, "", "role of the module: 0 anchor (RESP), 1 tag (INIT), -1 unknown"},
    {k::initMacAddr, "", "short address of a tag (used when deviceType is 1)"},
    {k::respMacAddr, "", "short address of an anchor (used when deviceType is not 1)"},
    {k::maxRespNumber, "", "number of anchors a tag ranges with"},
    {k::targets, "", "the anchors a tag ranges with: mac, preambleIndex, reserved per entry"},
    {k::rxAntDelay, "tick", "receive antenna delay"},
    {k::txAntDelay, "tick", "transmit antenna delay"},
    {k::rangingTimeInterval, "ms", "time between two rangings: 1000 / the communication frequency in Hz"},
    {k::retryBackoffMaxMs, "ms", "longest random wait before a failed ranging is retried; 0: no wait"},
    {k::dstwrRespTimeDelay, "tick", "reply delay of double-sided two-way ranging; 499200 is the stable default"},
    {k::rxAntIdA, "", "antenna slot of receive antenna A"},
    {k::rxAntIdB, "", "antenna slot of receive antenna B"},
    {k::rxAntIdC, "", "antenna slot of receive antenna C"},
    {k::rxAntIdD, "", "antenna slot of receive antenna D"},
    {k::rxAntId, "", "second copy of rxAntIdA as the module reports it"},
    {k::switchAnt0Io, "", "IO pin that switches antenna 0 of an anchor"},
    {k::switchAnt0Polarity, "", "antenna 0 switch polarity: 0 receive high / transmit low, 1 the reverse"},
    {k::uartProtocolVersion, "", "serial protocol version of the module"},
    {k::txPower, "", "transmit power level (raw)"},
    {k::nChannel, "", "UWB channel"},
    {k::nPreambleIndex, "", "preamble code index"},
    {k::nPreambleLen, "", "preamble length code"},
    {k::nSfdType, "", "start-of-frame delimiter type"},
    {k::dataRate, "", "PRF and data rate code"},
    {k::nStsMode, "", "scrambled timestamp sequence (STS) mode"},
    {k::stsSegmentNbr, "", "number of STS segments, as a code"},
    {k::stsSegmentLen, "", "length of an STS segment, as a code"},
    {k::nStsIvHex, "", "STS initial vector"},
    {k::nRfGainOffset, "", "RF gain offsets (factory calibration)"},
    {k::n38p4TuneC0, "", "38.4 MHz crystal trim C0 (factory calibration)"},
    {k::n38p4TuneCoarse, "", "38.4 MHz crystal coarse trim (factory calibration)"},
    {k::antDelayVersion, "", "version of the antenna delay calibration"},
    {k::rssiLutLna, "", "RSSI table: LNA entry (factory calibration)"},
    {k::rssiLutReserved, "", "RSSI table: reserved entry"},
    {k::rssiLutMixer, "", "RSSI table: mixer entries (factory calibration)"},
    {k::rssiLutS1, "", "RSSI table: stage 1 entries (factory calibration)"},
    {k::rssiLutS2, "", "RSSI table: stage 2 entries (factory calibration)"},
    {k::rssiLutS3, "", "RSSI table: stage 3 entries (factory calibration)"},
    {k::nAoaLutEntryCnt, "", "number of azimuth table entries in use"},
    {k::filterCoeffX1000, "0.001", "smoothing filter coefficient: 0..1000 stands for 0.000..1.000"},
    {k::aoaLut, "", "azimuth table: angle (degrees), reserved, deltaPhase per entry"},
    {k::nEleLutEntryCnt, "", "number of elevation table entries in use"},
    {k::eleLut, "", "elevation table: angleX100 (0.01 degree), reserved, deltaPhase per entry"},
    {k::euiHex, "", "the module's 64-bit EUI"},
};

QString typeText(const ConfigKeyDef &d)
{
    switch (d.type) {
    case ConfigValueType::Int: return QStringLiteral("integer");
    case ConfigValueType::Uint: return QStringLiteral("unsigned integer");
    case ConfigValueType::Text: return d.text == TextRule::Hex ? QStringLiteral("text (hexadecimal)") : QStringLiteral("text");
    case ConfigValueType::IntList: return QStringLiteral("list of integers");
    case ConfigValueType::EntryList: {
        QStringList keys;
        for (const ConfigEntryKeyDef &e : configEntryKeys()) {
            if (e.list == d.key)
                keys.append(QString(e.key));
        }
        return QStringLiteral("list of up to %1 objects {%2}").arg(d.entries).arg(keys.join(QStringLiteral(", ")));
    }
    }
    return {};
}

// The English part of a form text such as "MODE_1（枚举值 1）".
QString englishPart(const char *text)
{
    QString t = QString::fromUtf8(text);
    const int cut = t.indexOf(QChar(0xFF08)); // full-width "("
    return (cut >= 0 ? t.left(cut) : t).trimmed();
}

void describeFromForm(const Field &f, ConfigKeyDescription &out)
{
    switch (f.kind) {
    case Kind::Check:
        out.range = QStringLiteral("0 or 1");
        break;
    case Kind::Spin:
    case Kind::SpinList:
        out.range = QStringLiteral("%1..%2").arg(f.minimum).arg(f.maximum);
        if (f.kind == Kind::SpinList)
            out.type = QStringLiteral("list of %1 integers").arg(f.count);
        break;
    case Kind::Combo:
        for (int i = 0; i < f.optionCount; ++i) {
            QString text = englishPart(f.options[i].text);
            const QString suffix = QStringLiteral("=%1").arg(f.options[i].data); // "unknown=-1"
            if (text.endsWith(suffix) && text.size() > suffix.size())
                text.chop(suffix.size());
            if (text != QString::number(f.options[i].data))
                out.codes.append(QStringLiteral("%1 = %2").arg(f.options[i].data).arg(text));
            else
                out.range += (out.range.isEmpty() ? QString() : QStringLiteral(", ")) + text;
        }
        if (!out.range.isEmpty())
            out.range.prepend(QStringLiteral("one of "));
        break;
    case Kind::UIntText:
        out.range = QStringLiteral("0..4294967295");
        break;
    case Kind::HexText:
        out.range = QStringLiteral("32 hexadecimal digits");
        break;
    case Kind::Frequency:
        for (int hz : kFrequenciesHz)
            out.codes.append(QStringLiteral("%1 = %2 Hz").arg(intervalMsForHz(hz)).arg(hz));
        out.range = QStringLiteral("one of the codes (lower ones for a tag with several anchors)");
        break;
    case Kind::DataRate:
        for (int code = 0;; ++code) {
            const DataRateTexts t = dataRateTexts(code);
            if (t.rate.isEmpty())
                break;
            out.codes.append(QStringLiteral("%1 = %2 %3").arg(code).arg(t.prf, t.rate));
        }
        out.range = QStringLiteral("the form writes 14..18 (the rate decides)");
        break;
    case Kind::PreambleLen:
        for (const PreambleLengthCode &c : kPreambleLengthCodes)
            out.codes.append(QStringLiteral("%1 = %2 symbols").arg(c.code).arg(c.symbols));
        break;
    case Kind::TargetTable:
    case Kind::LutTable: // the type gives the number of entries
        break;
    case Kind::RowTable:
        out.type = QStringLiteral("list of %1 integers").arg(f.table->columns);
        break;
    case Kind::Channel:
    case Kind::Prf:
    case Kind::TagId:
        break;
    }
}

} // namespace

QList<ConfigKeyDescription> describeConfigKeys()
{
    QHash<QString, const Words *> words;
    for (const Words &w : kWords)
        words.insert(QString(w.key), &w);
    QList<ConfigKeyDescription> rows;
    for (const ConfigKeyDef &d : configSchema()) {
        if (d.key == k::nStsKeyHex)
            continue;
        ConfigKeyDescription row;
        row.key = QString(d.key);
        row.type = typeText(d);
        if (const Words *w = words.value(row.key)) {
            row.unit = QString::fromLatin1(w->unit);
            row.meaning = QString::fromLatin1(w->meaning);
        }
        const int index = fieldIndex(d.key);
        if (index >= 0)
            describeFromForm(field(index), row);
        // A read-back copy is never sent under its own key.
        if (d.rule != WriteRule::ReadBackOnly && d.writes[0].command)
            row.writtenBy = setPacketTitle(d.writes[0].command);
        rows.append(row);
    }
    return rows;
}

} // namespace uwb::config
