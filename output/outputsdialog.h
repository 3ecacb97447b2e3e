#pragma once

// 工具 → "数据输出…": the outputs the window sends samples to. Add, edit, enable and remove
// them; "确定" applies the list (the outputs restart) and the window keeps it for the next run.

#include "output/liveoutputs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace uwb {

class OutputsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OutputsDialog(LiveOutputs &outputs, QWidget *parent = nullptr);

    // Fills the dialog again from the running list (when it is shown).
    void reload();

signals:
    // The list was applied: the window saves it.
    void entriesApplied();

private slots:
    void onAddClicked();
    void onRemoveClicked();
    void onRowChanged();
    void onFieldsChanged();
    void onEnabledChanged();
    void onAccepted();
    void refreshStates();

private:
    void showRow(int row);
    void fillTable();

    LiveOutputs &m_outputs;
    QList<OutputEntry> m_entries; // the working copy
    bool m_filling = false;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_url = nullptr;
    QComboBox *m_qos = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_keepPassword = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_error = nullptr;
    QTimer *m_refresh = nullptr;
};

} // namespace uwb
