// Lookups, the readback summary, role editability and the frequency limit of the form.

#include "config/configform.h"

#include "config/communicationhzmodel.h"
#include "config/configtext.h"
#include "link/configkeys.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItem>
#include <QTableWidget>

namespace uwb::config {

// An index of the field table is also the index into m_fields, so both must keep the same order.
// The result points into m_fields and must not be kept across a resize; an unknown key gives null.
const ConfigForm::FieldWidgets *ConfigForm::fieldWidgets(QLatin1String key) const
{
    const int i = fieldIndex(key);
    return i < 0 ? nullptr : &m_fields[i];
}

QWidget *ConfigForm::widget(QLatin1String key) const
{
    const FieldWidgets *fw = fieldWidgets(key);
    return fw ? fw->widget : nullptr;
}

// Null for an unknown key, a field without a widget, or a widget of another class, since
// qobject_cast passes null through. Callers have to check.
QSpinBox *ConfigForm::spinBox(QLatin1String key) const
{
    return qobject_cast<QSpinBox *>(widget(key));
}

QComboBox *ConfigForm::comboBox(QLatin1String key) const
{
    return qobject_cast<QComboBox *>(widget(key));
}

QTableWidget *ConfigForm::table(QLatin1String key) const
{
    return qobject_cast<QTableWidget *>(widget(key));
}

QLabel *ConfigForm::rowLabel(QLatin1String key) const
{
    const FieldWidgets *fw = fieldWidgets(key);
    return fw ? fw->label : nullptr;
}

// m_apply is ordered like the group specs, not like the Group enum, hence the search. A group
// without a spec gives null.
QPushButton *ConfigForm::applyButton(Group group) const
{
    for (int g = 0; g < kGroupCount; ++g) {
        if (groupSpec(g).group == group)
            return m_apply[g];
    }
    return nullptr;
}

QPushButton *ConfigForm::lutImportButton(Group group) const
{
    return group == Group::AoaLut ? m_aoaButtons.import : group == Group::EleLut ? m_eleButtons.import : nullptr;
}

QPushButton *ConfigForm::lutExportButton(Group group) const
{
    return group == Group::AoaLut ? m_aoaButtons.exportButton
                                  : group == Group::EleLut ? m_eleButtons.exportButton : nullptr;
}

QList<QPushButton *> ConfigForm::calibrateButtons(Group group) const
{
    return group == Group::AoaLut ? m_aoaButtons.calibrate : group == Group::EleLut ? m_eleButtons.calibrate
                                                                                   : QList<QPushButton *>();
}

QString ConfigForm::euiLabelText() const
{
    return m_summaryEui ? m_summaryEui->text() : QString();
}

// On false, *role is left untouched. A box with no item selected yields role 0, because its
// invalid data converts to 0.
bool ConfigForm::currentRole(int *role) const
{
    const QComboBox *combo = comboBox(uwb::key::deviceType);
    if (!combo)
        return false;
    *role = combo->currentData().toInt();
    return true;
}

bool ConfigForm::spinValue(QLatin1String key, int *value) const
{
    const QSpinBox *spin = spinBox(key);
    if (!spin)
        return false;
    *value = spin->value();
    return true;
}

void ConfigForm::updateReadbackSummary(const QVariantMap &configMap)
{
    m_model.updateSummary(configMap);
    showSummary();
}

void ConfigForm::showSummary()
{
    // This one label stands for all five: they have to be created together, or the lines below
    // would use a null pointer.
    if (!m_summaryRole)
        return;
    const SummaryState &summary = m_model.summary();
    m_summaryRole->setText(summary.role);
    m_summaryRoleReadback->setText(summary.roleReadback);
    m_summaryFirmware->setText(summary.firmware);
    m_summaryBuildDate->setText(summary.buildDate);
    m_summaryEui->setText(summary.eui);
}

// Turns the field's rule and the role into an enabled state and an optional tooltip, then gives
// both to the field's widget, its list spin boxes and, for a look-up table, its import and export
// buttons. Calibrate buttons are not handled here.
void ConfigForm::applyRoleToField(int index, int role)
{
    const Field &f = field(index);
    const FieldWidgets &fw = m_fields[index];
    // Such a field keeps its enabled state and tooltip whatever the role is.
    if (f.role == RoleRule::None)
        return;
    const RoleState state = roleState(f.role, role);
    QList<QWidget *> targets;
    if (fw.widget)
        targets.append(fw.widget);
    for (QSpinBox *spin : fw.spins)
        targets.append(spin);
    // The buttons follow their table, so a file cannot be imported into a table the role disables.
    if (f.kind == Kind::LutTable) {
        targets.append(lutImportButton(f.group));
        targets.append(lutExportButton(f.group));
    }
    for (QWidget *w : targets) {
        // The button lookups may have added null pointers to the list.
        if (!w)
            continue;
        w->setEnabled(state.enabled);
        // Without a role tooltip the main widget gets its build tooltip back and the other targets
        // are cleared, so no text of an earlier role remains. The frequency box is left out
        // because refreshCommunicationHzOptions sets its tooltip from the limit.
        if (state.tooltip)
            w->setToolTip(QString::fromUtf8(state.tooltip));
        else if (f.kind != Kind::Frequency)
            w->setToolTip(w == fw.widget ? fw.buildTooltip : QString());
    }
    if (f.role == RoleRule::PreambleIndex && fw.label)
        fw.label->setText(QString::fromUtf8(preambleIndexRowLabel(role)));
}

void ConfigForm::applyRoleEditability(int role)
{
    for (int i = 0; i < fieldCount(); ++i)
        applyRoleToField(i, role);
}

// Rebuilds the frequency list and selects the former value again, adjusted to the limit that the
// role and maxRespNumber give. It does nothing unless both widgets exist.
void ConfigForm::refreshCommunicationHzOptions()
{
    QSpinBox *maxResp = spinBox(uwb::key::maxRespNumber);
    QComboBox *hz = comboBox(uwb::key::rangingTimeInterval);
    if (!maxResp || !hz)
        return;
    const QComboBox *deviceType = comboBox(uwb::key::deviceType);
    // Without a role box nothing is limited.
    const int role = deviceType ? deviceType->currentData().toInt() : -1;
    const FrequencyLimit limit = frequencyLimit(role, maxResp->value());
    // Has to be read before the model is cleared, which loses the current item.
    const int remembered = hz->currentData().toInt();

    // The first call replaces the box's own model; later calls find the new one through this cast
    // and only refill it.
    auto *model = qobject_cast<CommunicationHzModel *>(hz->model());
    if (!model) {
        model = new CommunicationHzModel(maxResp, comboBox(uwb::key::deviceType), hz);
        hz->setModel(model);
    }
    // Holds until the function returns, so neither the clearing nor the new selection signals a
    // change. Listeners therefore do not hear of a value lowered by the limit.
    const QSignalBlocker blocker(hz);
    model->clear();
    // All frequencies are listed and enabled here, even those above the limit; the limit acts on
    // the selection below.
    for (int f : kFrequenciesHz) {
        auto *item = new QStandardItem(frequencyItemText(f));
        item->setData(f, Qt::UserRole);
        item->setEnabled(true);
        model->appendRow(item);
    }
    // A value that is not in the list gives index -1, which leaves the box without a selection.
    hz->setCurrentIndex(hz->findData(frequencyWithinLimit(remembered, limit.maximumHz)));
    hz->setToolTip(frequencyTooltip(limit));
}

} // namespace uwb::config
