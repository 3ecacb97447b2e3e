#pragma once

// The configuration page ("UWB配置"): reads the configuration of the module the serial page
// has selected, through that module's uwb::ModuleClient (which sends the request and waits for
// the answer, as it does for the command line), shows it in a role-aware form grouped by SET
// command and writes one command back at a time. The form, the read/apply flow, the files, the
// look-up-table calibration and the page log live in their own classes; this one owns them and
// wires them to the page's buttons, the module client and the serial side's signals.

#include "config/configfiletransfer.h"
#include "config/configflow.h"
#include "config/configform.h"
#include "config/configpagelog.h"

#include <QMessageBox>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace uwb {
class ModuleClient;
}

class LutCalibrationController;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

class UwbConfigPageController : public QObject
{
    Q_OBJECT

public:
    // Shows a message box with an OK button only; tests answer it without a window.
    using MessageBoxPresenter =
        std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)>;

    // The page's widgets from the window's form; the status bar may be null.
    struct Widgets {
        QComboBox *channel = nullptr;
        QComboBox *prf = nullptr;
        QComboBox *dataRate = nullptr;
        QComboBox *preamble = nullptr;
        QLineEdit *tagId = nullptr;
        QPushButton *readConfig = nullptr;
        QPushButton *saveConfig = nullptr;
        QStatusBar *statusBar = nullptr;
    };

    UwbConfigPageController(const Widgets &widgets, QObject *parent);

    // Run once after construction: builds the form and takes over the page's buttons.
    void setupPage();

    // The open and save dialogs (no parent window); an empty answer is a cancel.
    using FileDialog = ConfigFileTransfer::FileDialog;
    using FileDialogProvider = ConfigFileTransfer::FileDialogProvider;

    // The module the page reads and writes, asked at every read and apply (the serial page's
    // selected one); null, or no source, asks nobody (the results are then handed in below).
    using ModuleSource = std::function<uwb::ModuleClient *()>;
    void setModuleSource(ModuleSource source) { m_moduleSource = std::move(source); }

    void setMessageBoxPresenter(MessageBoxPresenter presenter);
    void setFileDialogProvider(FileDialogProvider provider);
    void setLogFilePath(const QString &path) { m_configLog.setPath(path); }
    QString logFilePath() const { return m_configLog.path(); }

    // Handlers of the serial side's signals. The read and SET results come from the module client
    // in the window; these two take them as a serial side reports them.
    void onUwbConfigReadResult(bool ok, const QString &message);
    void onUwbConfigSetResult(bool ok, uchar responseCmd, uchar status, const QString &message);
    // Connected by the main window: every configuration the module reports, whoever asked.
    void onUwbConfigReadData(const QVariantMap &configMap);
    void onUwbExtAoaRawSample(int deltaPhase);
    void onUwbExtPitchRawSample(int deltaPhase);

    // The whole form as a configMap; no side effects.
    QVariantMap collectConfigMap() const { return m_form.collect(); }
    void resetFormToDefaults();
    void applyRoleEditability(int role) { m_form.applyRoleEditability(role); }
    void refreshCommunicationHzOptions() { m_form.refreshCommunicationHzOptions(); }

    // Look-up-table calibration from live raw phases (RESP only).
    void startAoaCalibration(int row);
    void startEleCalibration(int row);
    void stopAoaCalibration(bool announce);
    void stopEleCalibration(bool announce);
    int aoaCalibrationRowInProgress() const;
    int eleCalibrationRowInProgress() const;

    const uwb::config::ConfigFlow &readApplyFlow() const { return *m_flow; }
    const uwb::config::ConfigForm &configForm() const { return m_form; }

signals:
    // Every message this page shows in the window's status bar goes out here; the bar it was
    // given is connected to it.
    void statusMessage(const QString &text, int timeoutMs);
    void requestReadConfig();
    void requestApplyConfigPacket(const QVariantMap &configMap, uchar configCmd);

private slots:
    void onReadConfigClicked();
    void onSaveConfigClicked();
    void onImportConfigClicked();
    void onExportConfigClicked();
    void onApplyMacAddrClicked();
    void onApplyTargetListClicked();
    void onApplyRangingParamClicked();
    void onApplyAntennaParamClicked();
    void onApplyAoaLutClicked();
    void onApplyEleLutClicked();
    void onImportAoaLutClicked();
    void onExportAoaLutClicked();
    void onImportEleLutClicked();
    void onExportEleLutClicked();
    void onApplyStsKeyIvClicked();
    void onApplyStsParamClicked();
    void onGenerateRandomStsIvClicked();
    void onApplyFilterCoeffClicked();

private:
    void buildAdvancedForm();
    void createParts();
    void connectParts();
    void connectForm();
    void hideBasicFormRows();
    void addImportButton();
    void sendConfigCommand(uchar configCmd, const QString &label);
    uwb::ModuleClient *selectedModule() const;
    void sendGroupCommand(uwb::config::Group group);
    bool requireResp(const char *refusal);
    bool requireEntryCount(QLatin1String key, const char *refusal);
    void appendConfigLog(const QString &line);
    void showStatus(const QString &text, int timeoutMs);
    void showMessageBox(uwb::config::ConfigFlow::BoxIcon icon, const QString &title, const QString &text);
    void stopCalibrations();
    void onConfigFileLoaded(const QVariantMap &configMap);

    QComboBox *m_comboBoxUwbChannel = nullptr;
    QComboBox *m_comboBoxUwbPrf = nullptr;
    QComboBox *m_comboBoxUwbDataRate = nullptr;
    QComboBox *m_comboBoxUwbPreamble = nullptr;
    QLineEdit *m_lineEditTagId = nullptr;
    QPushButton *m_pushButtonReadUwbConfig = nullptr;
    QPushButton *m_pushButtonSaveUwbConfig = nullptr;
    QPushButton *m_importConfigButton = nullptr;
    QStatusBar *m_statusBar = nullptr;
    uwb::config::ConfigForm m_form;
    uwb::config::ConfigFlow *m_flow = nullptr;
    uwb::config::ConfigPageLog m_configLog;
    QString m_configLogFailure; // the cause last shown; empty while lines are written
    MessageBoxPresenter m_presentMessageBox;
    FileDialogProvider m_fileDialog;
    ModuleSource m_moduleSource;
    // Made with the form, on its widgets.
    ConfigFileTransfer *m_files = nullptr;
    LutCalibrationController *m_calibration = nullptr;
};
