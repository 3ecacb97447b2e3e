// Reset, fill and collect of the configuration form, on plain values: the rules the widgets
// apply (clamping, selecting by data or text, cells as text) are applied here.

#include "config/configmodel.h"

#include "config/configfields.h"
#include "config/configfiles.h"
#include "config/configtext.h"
#include "link/configkeys.h"
#include "link/radiocodes.h"

#include <QDateTime>
#include <QVariantList>

namespace uwb::config {
namespace {

namespace k = uwb::key;

// The counterpart of a combo box lookup by data: a number passes only when one of the field's
// options carries it.
bool hasOption(const Field &f, int data)
{
    for (int i = 0; i < f.optionCount; ++i) {
        if (f.options[i].data == data)
            return true;
    }
    return false;
}

// The preamble combo box lists the four length texts; the fill selects one of them.
bool isPreambleText(const QString &text)
{
    for (const PreambleLengthCode &p : kPreambleLengthCodes) {
        if (text == QString::number(p.symbols))
            return true;
    }
    return false;
}

// The PRF combo box carries no key of its own: it shows the PRF part of dataRate.
int prfFieldIndex()
{
    for (int i = 0; i < fieldCount(); ++i) {
        if (field(i).kind == Kind::Prf)
            return i;
    }
    return -1;
}

// An absent key, an empty value and one made of blanks all show as a dash.
QString summaryText(const QVariantMap &map, QLatin1String key)
{
    const QString text = map.value(key).toString().trimmed();
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

// The reset gives number lists and table cells their sizes. Fill, pull and push loop up to those
// sizes and do not grow them, so an unsized state would silently take nothing.
ConfigModel::ConfigModel()
    : m_fields(fieldCount())
{
    reset();
}

int ConfigModel::clampToField(int fieldIndex, int value)
{
    const Field &f = field(fieldIndex);
    return qBound(f.minimum, value, f.maximum);
}

// Puts one field at its default and gives its list or cells the shape the field table asks for.
// Only the member that belongs to the field's kind is written.
void ConfigModel::resetField(int index)
{
    const Field &f = field(index);
    FieldState &s = m_fields[index];
    switch (f.kind) {
    case Kind::Check:
        s.number = f.defaultValue != 0 ? 1 : 0;
        break;
    case Kind::Combo:
        // Falls back to the first option, as a combo box does with its first item, when the
        // default is not listed. This requires a combo field to have at least one option.
        s.number = hasOption(f, f.defaultValue) ? f.defaultValue : f.options[0].data;
        break;
    case Kind::Spin:
    case Kind::Frequency:
        s.number = f.defaultValue;
        break;
    case Kind::SpinList:
        s.numbers = QVector<int>(f.count, f.defaultValue);
        break;
    case Kind::UIntText:
    case Kind::HexText:
    case Kind::TagId:
    case Kind::Channel:
    case Kind::Prf:
    case Kind::DataRate:
    case Kind::PreambleLen:
        s.text = QString::fromUtf8(f.defaultText);
        break;
    case Kind::TargetTable:
    case Kind::LutTable:
    case Kind::RowTable:
        s.cells = QVector<QStringList>(f.table->rows);
        for (QStringList &row : s.cells) {
            for (int c = 0; c < f.table->columns; ++c) {
                const bool mac = f.kind == Kind::TargetTable && c == 0;
                row.append(mac ? macCellText(0) : QStringLiteral("0"));
            }
        }
        break;
    }
}

void ConfigModel::reset()
{
    for (int i = 0; i < fieldCount(); ++i)
        resetField(i);
    m_summary = {QStringLiteral("-"), roleSummaryText(-1), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("-")};
}

// Rebuilds the whole summary from this map, so a key it lacks turns its line into a dash even if
// an earlier map had it. A missing role becomes -1, which keeps it apart from role 0.
void ConfigModel::updateSummary(const QVariantMap &configMap)
{
    const int r = configMap.value(k::deviceType, -1).toInt();
    m_summary.role = roleSummaryText(r);
    m_summary.roleReadback = roleSummaryText(r);
    m_summary.firmware = summaryText(configMap, k::firmwareVersion);
    m_summary.buildDate = summaryText(configMap, k::buildDateText);
    m_summary.eui = summaryText(configMap, k::euiHex);
}

int ConfigModel::role() const
{
    const int i = fieldIndex(k::deviceType);
    return i < 0 ? -1 : m_fields[i].number;
}

// Lowers the stored frequency to what the current role and response count allow. It uses the
// values stored at the moment of the call, so during a fill the new ones count only if the field
// table lists these two fields before the frequency.
void ConfigModel::limitFrequency()
{
    const int hz = fieldIndex(k::rangingTimeInterval);
    const int maxResp = fieldIndex(k::maxRespNumber);
    if (hz < 0 || maxResp < 0)
        return;
    const FrequencyLimit limit = frequencyLimit(role(), m_fields[maxResp].number);
    m_fields[hz].number = frequencyWithinLimit(m_fields[hz].number, limit.maximumHz);
}

// An absent key arrives as an invalid QVariant, which converts to 0, an empty text or an empty
// list. Check boxes then turn off, spin values become 0 clamped to their range and the channel
// becomes "0", while hex texts and tables keep what they had. `present` exists for the kind that
// shows its default instead.
void ConfigModel::fillField(int index, const QVariant &value, bool present)
{
    const Field &f = field(index);
    FieldState &s = m_fields[index];
    switch (f.kind) {
    case Kind::Check:
        s.number = value.toInt() != 0 ? 1 : 0;
        break;
    case Kind::Combo:
        // An unlisted number is ignored and the previous choice stays.
        if (hasOption(f, value.toInt()))
            s.number = value.toInt();
        break;
    case Kind::Spin:
        // With a range of 1..10, 0 becomes 1 and 25 becomes 10.
        s.number = clampToField(index, value.toInt());
        break;
    case Kind::SpinList: {
        const QVariantList list = value.toList();
        // All or nothing: for three boxes a list of two changes none of them, and a fourth element
        // would be ignored. Tables, in contrast, accept a shorter list.
        if (value.canConvert<QVariantList>() && list.size() >= s.numbers.size()) {
            for (int i = 0; i < s.numbers.size(); ++i)
                s.numbers[i] = clampToField(index, list.at(i).toInt());
        }
        break;
    }
    case Kind::UIntText:
        // A missing key shows the field's default (5 and 499200 for the two delays).
        s.text = QString::number(present ? value.toUInt() : QString::fromUtf8(f.defaultText).toUInt());
        break;
    case Kind::HexText: {
        // An empty text does not erase the stored one, so a map without the key leaves what the
        // user entered.
        const QString text = value.toString().trimmed();
        if (!text.isEmpty())
            s.text = text;
        break;
    }
    case Kind::Frequency: {
        const uint interval = value.toUInt();
        // Finds the listed frequency whose interval equals the given one exactly. No match keeps
        // the previous frequency, and the limit below is applied either way, since role or
        // response count may have changed.
        for (int hz : kFrequenciesHz) {
            if (intervalMsForHz(hz) == interval) {
                s.number = hz;
                break;
            }
        }
        limitFrequency();
        break;
    }
    case Kind::Channel:
        s.text = QString::number(value.toInt());
        break;
    case Kind::PreambleLen: {
        const QString text = preambleLengthText(value.toInt());
        if (isPreambleText(text))
            s.text = text;
        break;
    }
    case Kind::DataRate: {
        const int code = value.toInt();
        const DataRateTexts texts = dataRateTexts(code);
        // One code carries both rate and PRF, so the PRF field is written from here. It keeps its
        // text when the code yields none.
        if (const int prf = prfFieldIndex(); prf >= 0 && !texts.prf.isEmpty())
            m_fields[prf].text = texts.prf;
        // An unknown code stays visible as text: 99 would show as "enum=99" if no rate belongs to
        // it.
        s.text = texts.rate.isEmpty() ? QStringLiteral("enum=%1").arg(code) : texts.rate;
        break;
    }
    case Kind::Prf:
    case Kind::TagId:
        break;
    case Kind::TargetTable: {
        const QVariantList list = value.toList();
        // Stops at the shorter of the two: with 4 rows and 2 entries, rows 2 and 3 keep their
        // cells. The column order here has to match the one in collectField().
        for (int r = 0; r < s.cells.size() && r < list.size(); ++r) {
            const QVariantMap e = list.at(r).toMap();
            s.cells[r][0] = macCellText(e.value(k::entry::mac).toUInt());
            s.cells[r][1] = QString::number(e.value(k::entry::preambleIndex).toInt());
            s.cells[r][2] = QString::number(e.value(k::entry::reserved).toInt());
        }
        break;
    }
    case Kind::LutTable: {
        const QVariantList list = value.toList();
        for (int r = 0; r < s.cells.size() && r < list.size(); ++r) {
            const QVariantMap e = list.at(r).toMap();
            // Only the first two columns are written; column 2 is where the form places its
            // buttons.
            s.cells[r][0] = QString::number(e.value(f.table->column0Key).toInt());
            s.cells[r][1] = QString::number(e.value(k::entry::deltaPhase).toInt());
        }
        break;
    }
    case Kind::RowTable: {
        const QVariantList list = value.toList();
        // This kind uses a single row, with one list element per column.
        for (int c = 0; c < f.table->columns && c < list.size(); ++c)
            s.cells[0][c] = QString::number(list.at(c).toInt());
        break;
    }
    }
}

// Returns false for an empty map and then leaves fields and summary untouched. Otherwise it visits
// each field with a key, present in the map or not, so a partial map also affects fields it does
// not mention.
bool ConfigModel::fill(const QVariantMap &configMap)
{
    if (configMap.isEmpty())
        return false;
    updateSummary(configMap);
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (f.key.isEmpty())
            continue;
        const auto it = configMap.constFind(f.key);
        const bool present = it != configMap.constEnd();
        fillField(i, present ? it.value() : QVariant(), present);
    }
    return true;
}

// Turns one stored field back into the type its key carries, mirroring fillField(). Text that does
// not parse as a number becomes 0 instead of failing, so collecting always gives a complete map.
QVariant ConfigModel::collectField(int index) const
{
    const Field &f = field(index);
    const FieldState &s = m_fields[index];
    switch (f.kind) {
    case Kind::Check:
    case Kind::Combo:
    case Kind::Spin:
        return s.number;
    case Kind::SpinList: {
        QVariantList list;
        for (int v : s.numbers)
            list.append(v);
        return list;
    }
    case Kind::UIntText: {
        bool ok = false;
        const qulonglong number = s.text.toULongLong(&ok, 10);
        // An empty text, "-1" or "12a" fails the conversion and gives 0.
        return qulonglong(ok ? number : 0);
    }
    case Kind::HexText:
        return s.text.trimmed();
    case Kind::Frequency:
        return uint(intervalMsForHz(s.number));
    case Kind::Channel: {
        bool ok = false;
        const int channel = s.text.toInt(&ok, 10);
        return ok ? channel : 0;
    }
    case Kind::PreambleLen:
        return preambleLengthEnum(s.text);
    case Kind::DataRate:
        return dataRateEnum(s.text);
    case Kind::Prf:
    case Kind::TagId:
        return {};
    case Kind::TargetTable: {
        QVariantList list;
        for (const QStringList &row : s.cells) {
            QVariantMap e;
            // value() returns an empty text when a row is short, so a missing cell does not go out
            // of bounds.
            e.insert(k::entry::mac, parseCellInt(row.value(0)));
            e.insert(k::entry::preambleIndex, parseCellInt(row.value(1)));
            e.insert(k::entry::reserved, parseCellInt(row.value(2)));
            list.append(e);
        }
        return list;
    }
    case Kind::LutTable: {
        QVariantList list;
        for (const QStringList &row : s.cells) {
            QVariantMap e;
            e.insert(f.table->column0Key, parseCellInt(row.value(0)));
            // The table has no column for this key, so it is written as a constant to keep the
            // entry complete.
            e.insert(k::entry::reserved, 0);
            e.insert(k::entry::deltaPhase, parseCellInt(row.value(1)));
            list.append(e);
        }
        return list;
    }
    case Kind::RowTable: {
        QVariantList list;
        // Runs over the field's columns and not the stored cells, so the list has its full length
        // even when cells are missing.
        for (int c = 0; c < f.table->columns; ++c)
            list.append(parseCellInt(s.cells.value(0).value(c)));
        return list;
    }
    }
    return {};
}

QVariantMap ConfigModel::collect() const
{
    QVariantMap map;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (!f.key.isEmpty())
            map.insert(f.key, collectField(i));
    }
    // Follows the loop because it copies a value collected there. It also overrides anything a
    // field may have stored under rxAntId, so both keys leave with the same value.
    map.insert(k::rxAntId, map.value(k::rxAntIdA));
    return map;
}

QByteArray ConfigModel::exportDocument(const QDateTime &exportedAt) const
{
    return configFileDocument(collect(), exportedAt);
}

} // namespace uwb::config
