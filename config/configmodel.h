#pragma once

// The configuration form without its widgets: every field of the field table held as its widget
// would hold it (spin values clamped to their range, combo boxes by item data or text, line
// edits and table cells as text), with the form's reset, fill and collect rules. The page's form
// shows and edits one of these; the command line uses it alone, so both export the same file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class QDateTime;

namespace uwb::config {

// One field as its widget holds it. Which member is used follows the field's kind.
struct FieldState
{
    int number = 0;              // check box 0/1, combo item data, spin value, frequency in Hz
    QVector<int> numbers;        // the spin boxes of a list field
    QString text;                // line edits and the page's text combo boxes
    QVector<QStringList> cells;  // table cells, row by row
};

// The readback summary's five labels.
struct SummaryState
{
    QString role;
    QString roleReadback;
    QString firmware;
    QString buildDate;
    QString eui;
};

class ConfigModel
{
public:
    ConfigModel();

    // Every field, cell and summary label to its default.
    void reset();
    // The fill rules, field by field in table order; an empty map changes nothing and gives false.
    bool fill(const QVariantMap &configMap);
    // The whole form as a configMap (every key but the firmware, build date and EUI texts).
    QVariantMap collect() const;
    // The configuration file of the collected form: without the STS key, with _schema and _exportedAt.
    QByteArray exportDocument(const QDateTime &exportedAt) const;

    // The role the deviceType field shows: -1 unknown, 0 RESP, 1 INIT.
    int role() const;
    // The frequency limit for the role and responder count: the selection moves down when needed.
    void limitFrequency();

    FieldState &state(int fieldIndex) { return m_fields[fieldIndex]; }
    const FieldState &state(int fieldIndex) const { return m_fields[fieldIndex]; }
    SummaryState &summary() { return m_summary; }
    const SummaryState &summary() const { return m_summary; }
    void updateSummary(const QVariantMap &configMap);

    // Clamps a value into the range of a spin field.
    static int clampToField(int fieldIndex, int value);

private:
    void resetField(int index);
    void fillField(int index, const QVariant &value, bool present);
    QVariant collectField(int index) const;

    QVector<FieldState> m_fields;
    SummaryState m_summary;
};

} // namespace uwb::config
