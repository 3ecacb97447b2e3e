#pragma once

// The widgets of the configuration form, one set per field of the field table, and what the
// page does with them: build once, show and edit a ConfigModel (reset, fill from a configMap,
// collect into one go through the model), and show the role's editability and the frequency limit.

#include "config/configfields.h"
#include "config/configmodel.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace uwb::config {

// The widgets of the page form that the configuration form takes over.
struct PageWidgets
{
    QComboBox *channel = nullptr;
    QComboBox *prf = nullptr;
    QComboBox *dataRate = nullptr;
    QComboBox *preamble = nullptr;
    QLineEdit *tagId = nullptr;
    QPushButton *readButton = nullptr;
};

// A table cell as a number (C-style prefixes, then decimal, else 0), and a number into a cell
// (signed decimal, the item created when missing).
int readCellInt(const QTableWidget *table, int row, int column);
void writeCellInt(QTableWidget *table, int row, int column, int value);

class ConfigForm
{
public:
    explicit ConfigForm(const PageWidgets &page);

    // Builds the whole form on the page once; false when it was not built now.
    bool build();
    bool isBuilt() const { return m_scrollArea != nullptr; }

    // Every field, cell and summary label to its default, then the unknown role's editability.
    void reset();
    // Fills every field present in the map; an empty map changes nothing.
    void fill(const QVariantMap &configMap);
    QVariantMap collect() const;
    // The model as the widgets hold it now (user edits included).
    ConfigModel model() const;
    void updateReadbackSummary(const QVariantMap &configMap);
    void applyRoleEditability(int role);
    void refreshCommunicationHzOptions();

    // The role shown by the deviceType combo box; false when there is no such box.
    bool currentRole(int *role) const;
    // The value of a spin box field; false when it is missing.
    bool spinValue(QLatin1String key, int *value) const;

    QWidget *widget(QLatin1String key) const;
    QSpinBox *spinBox(QLatin1String key) const;
    QComboBox *comboBox(QLatin1String key) const;
    QTableWidget *table(QLatin1String key) const;
    QLabel *rowLabel(QLatin1String key) const;
    QPushButton *applyButton(Group group) const;
    QPushButton *lutImportButton(Group group) const;
    QPushButton *lutExportButton(Group group) const;
    QList<QPushButton *> calibrateButtons(Group group) const;
    QPushButton *generateIvButton() const { return m_generateIv; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *content() const { return m_content; }
    // The readback summary's EUI text ("-" before a read); empty when the form is not built.
    QString euiLabelText() const;
    QLabel *summaryEuiLabel() const { return m_summaryEui; }

private:
    struct FieldWidgets
    {
        QWidget *widget = nullptr;
        QLabel *label = nullptr;
        QList<QSpinBox *> spins;   // SpinList
        QString buildTooltip;
    };
    struct LutButtons
    {
        QPushButton *import = nullptr;
        QPushButton *exportButton = nullptr;
        QList<QPushButton *> calibrate;
    };

    QWidget *buildGroup(int groupIndex);
    QWidget *buildSummary();
    QWidget *createFieldWidget(int index, QWidget *parent);
    void finishTable(QTableWidget *table, const Field &f);
    // Widgets into the model and back; a push changes only widgets whose value differs.
    void pullField(int index, ConfigModel &into) const;
    void pushField(int index);
    void pull(ConfigModel &into) const;
    void push();
    void showSummary();
    void applyRoleToField(int index, int role);
    const FieldWidgets *fieldWidgets(QLatin1String key) const;

    PageWidgets m_page;
    ConfigModel m_model;
    QVector<FieldWidgets> m_fields;
    QPushButton *m_apply[kGroupCount] = {};
    LutButtons m_aoaButtons;
    LutButtons m_eleButtons;
    QPushButton *m_generateIv = nullptr;
    QLabel *m_summaryRole = nullptr;
    QLabel *m_summaryRoleReadback = nullptr;
    QLabel *m_summaryFirmware = nullptr;
    QLabel *m_summaryBuildDate = nullptr;
    QLabel *m_summaryEui = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace uwb::config
