// Reset, fill and collect: the form shows its ConfigModel. Each operation takes the widgets'
// values (user edits included) into the model, applies the model's rule and shows the result.

#include "config/configform.h"

#include "config/configtext.h"
#include "link/configkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

namespace uwb::config {
namespace {

namespace k = uwb::key;

// An existing item is reused, which keeps its flags, alignment and colours; a new one is made only
// for an empty cell and then belongs to the table.
void writeCellText(QTableWidget *t, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = t->item(row, column))
        item->setText(text);
    else
        t->setItem(row, column, new QTableWidgetItem(text));
}

// Selects the item with exactly this text, added at the end when missing.
void selectTextAdding(QComboBox *combo, const QString &text)
{
    // The count test matters for an empty text: a box without items also reports an empty current
    // text, and would otherwise never receive the item.
    if (combo->count() > 0 && combo->currentText() == text)
        return;
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Data that no item carries leaves the selection as it is, so a value outside the list cannot
// blank the box.
void selectData(QComboBox *combo, int data)
{
    const int index = combo->findData(data);
    if (index >= 0 && index != combo->currentIndex())
        combo->setCurrentIndex(index);
}

// Setting the same text again would move the cursor to the end and discard the undo history, so an
// unchanged line is left alone.
void setTextIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Skips equal cells, so showing an unchanged table sends no change signals.
void setCellTextIfChanged(QTableWidget *t, int row, int column, const QString &text)
{
    const QTableWidgetItem *item = t->item(row, column);
    if (!item || item->text() != text)
        writeCellText(t, row, column, text);
}

// The result has exactly `columns` entries, with an empty text for a cell without an item, so the
// position in the list stays the column number.
QStringList rowTexts(const QTableWidget *t, int row, int columns)
{
    QStringList texts;
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem *item = t->item(row, c);
        texts.append(item ? item->text() : QString());
    }
    return texts;
}

} // namespace

// Tolerates a null table and an empty cell, both of which read as 0.
int readCellInt(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item ? parseCellInt(item->text()) : 0;
}

void writeCellInt(QTableWidget *t, int row, int column, int value)
{
    writeCellText(t, row, column, QString::number(value));
}

// Copies one field from its widgets into the given model as shown, without clamping or parsing;
// that is left to the model's fill and collect. A widget of an unexpected class leaves the stored
// value alone.
void ConfigForm::pullField(int index, ConfigModel &into) const
{
    const Field &f = field(index);
    const FieldWidgets &fw = m_fields[index];
    const QWidget *w = fw.widget;
    FieldState &s = into.state(index);
    // A spin list has no single widget, so its list of boxes is tested as well; otherwise it would
    // be cleared as missing.
    if (!w && fw.spins.isEmpty()) {
        // A field without its widget collects as nothing: 0, an empty text, empty lists, cells of 0.
        s.number = 0;
        s.numbers.clear();
        s.text.clear();
        for (QStringList &row : s.cells)
            row = QStringList(row.size(), QString());
        return;
    }
    switch (f.kind) {
    case Kind::Check:
        if (const auto *box = qobject_cast<const QCheckBox *>(w))
            s.number = box->isChecked() ? 1 : 0;
        break;
    case Kind::Combo:
    case Kind::Frequency:
        // With nothing selected currentData() is invalid and reads as 0.
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            s.number = combo->currentData().toInt();
        break;
    case Kind::Spin:
        if (const auto *spin = qobject_cast<const QSpinBox *>(w))
            s.number = spin->value();
        break;
    case Kind::SpinList:
        // Bounded by both lengths; the model's list was sized by its reset, so a difference
        // between the two cannot run past either end.
        for (int i = 0; i < fw.spins.size() && i < s.numbers.size(); ++i)
            s.numbers[i] = fw.spins.at(i)->value();
        break;
    case Kind::UIntText:
    case Kind::HexText:
    case Kind::TagId:
        if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            s.text = edit->text();
        break;
    case Kind::Channel:
    case Kind::Prf:
    case Kind::DataRate:
    case Kind::PreambleLen:
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            s.text = combo->currentText();
        break;
    case Kind::TargetTable:
    case Kind::LutTable:
    case Kind::RowTable:
        if (const auto *t = qobject_cast<const QTableWidget *>(w)) {
            for (int r = 0; r < s.cells.size() && r < t->rowCount(); ++r)
                s.cells[r] = rowTexts(t, r, f.table->columns);
        }
        break;
    }
}

// The reverse of pullField(), from m_model into the widgets. Here the widget may adjust what it
// gets: a spin box clamps to its range, and a combo box selected by data ignores an unlisted
// number.
void ConfigForm::pushField(int index)
{
    const Field &f = field(index);
    FieldWidgets &fw = m_fields[index];
    QWidget *w = fw.widget;
    const FieldState &s = m_model.state(index);
    switch (f.kind) {
    case Kind::Check:
        if (auto *box = qobject_cast<QCheckBox *>(w))
            box->setChecked(s.number != 0);
        break;
    case Kind::Combo:
    case Kind::Frequency:
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectData(combo, s.number);
        break;
    case Kind::Spin:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(s.number);
        break;
    case Kind::SpinList:
        for (int i = 0; i < fw.spins.size() && i < s.numbers.size(); ++i)
            fw.spins[i]->setValue(s.numbers.at(i));
        break;
    case Kind::UIntText:
    case Kind::HexText:
    case Kind::TagId:
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            setTextIfChanged(edit, s.text);
        break;
    case Kind::Channel:
    case Kind::Prf:
    case Kind::DataRate:
        // A text not in the list is added instead of dropped. An unknown data rate arrives from
        // the model as "enum=" and its code; as an item it stays visible, and the next pull reads
        // the same text back.
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectTextAdding(combo, s.text);
        break;
    case Kind::PreambleLen:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Only the listed lengths are selected; the reset's "0" is added like the other page boxes.
            const int i = combo->findText(s.text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                combo->setCurrentIndex(i);
            else if (s.text == QLatin1String(f.defaultText))
                selectTextAdding(combo, s.text);
        }
        break;
    case Kind::TargetTable:
    case Kind::LutTable:
    case Kind::RowTable:
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            for (int r = 0; r < s.cells.size() && r < t->rowCount(); ++r) {
                for (int c = 0; c < s.cells.at(r).size() && c < t->columnCount(); ++c)
                    setCellTextIfChanged(t, r, c, s.cells.at(r).at(c));
            }
        }
        break;
    }
}

// Writes to the model passed in and not to m_model, which is what allows the const model() to use
// it on a copy.
void ConfigForm::pull(ConfigModel &into) const
{
    for (int i = 0; i < fieldCount(); ++i)
        pullField(i, into);
}

void ConfigForm::push()
{
    for (int i = 0; i < fieldCount(); ++i)
        pushField(i);
    showSummary();
}

// Works on a copy, so reading the form leaves m_model untouched. Starting from m_model instead of
// a fresh model keeps the summary, which pull() does not read from widgets.
ConfigModel ConfigForm::model() const
{
    ConfigModel snapshot = m_model;
    pull(snapshot);
    return snapshot;
}

// There is no pull first, so unsaved edits are discarded. -1 stands for a role that is not known.
void ConfigForm::reset()
{
    m_model.reset();
    push();
    applyRoleEditability(-1);
}

// Edits are pulled in first because the model keeps some old values, for example when a combo
// number is unknown or a hex text is empty. Without the pull, such a field would fall back to its
// state before the user's edit. An empty map returns before that and changes nothing.
void ConfigForm::fill(const QVariantMap &configMap)
{
    if (configMap.isEmpty())
        return;
    pull(m_model);
    m_model.fill(configMap);
    push();
    // The editability follows the value itself, also one no item of the role box carries.
    applyRoleEditability(configMap.value(k::deviceType).toInt());
    // Comes after push(), when the boxes for role and response count show their new values.
    refreshCommunicationHzOptions();
}

// Goes through the snapshot, so the result has the values on screen, including edits m_model has
// not received.
QVariantMap ConfigForm::collect() const
{
    return model().collect();
}

} // namespace uwb::config
