#include "config/uwbconfigpagecontroller.h"

#include "config/configfiles.h"
#include "config/lutcalibrationcontroller.h"
#include "link/configkeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStatusBar>

using uwb::config::ConfigFlow;
using uwb::config::Group;

namespace {

constexpr int kRefusalStatusMs = 2500;
constexpr int kReadStatusMs = 2000;
constexpr int kSendingStatusMs = 2500;
constexpr int kSaveStatusMs = 2500;
constexpr int kLogFailureStatusMs = 4000;
constexpr int kIvStatusMs = 6000;

// Adds only the texts the box lacks, compared exactly and with case, so existing entries keep
// their place and a second call adds nothing.
void addMissingItems(QComboBox *combo, std::initializer_list<const char *> texts)
{
    if (!combo)
        return;
    for (const char *text : texts) {
        const QString t = QString::fromUtf8(text);
        if (combo->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            combo->addItem(t);
    }
}

// Climbs from start, itself included, to the nearest widget that has a layout; a null start gives
// null.
QWidget *pageWithLayout(QWidget *start)
{
    for (QWidget *w = start; w; w = w->parentWidget()) {
        if (w->layout())
            return w;
    }
    return nullptr;
}

void showWithOkButton(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // exec() holds the caller in a nested event loop until the box is closed, so other slots can
    // run in the meantime.
    box.exec();
}

} // namespace

UwbConfigPageController::UwbConfigPageController(const Widgets &w, QObject *parent)
    : QObject(parent)
    , m_comboBoxUwbChannel(w.channel)
    , m_comboBoxUwbPrf(w.prf)
    , m_comboBoxUwbDataRate(w.dataRate)
    , m_comboBoxUwbPreamble(w.preamble)
    , m_lineEditTagId(w.tagId)
    , m_pushButtonReadUwbConfig(w.readConfig)
    , m_pushButtonSaveUwbConfig(w.saveConfig)
    , m_statusBar(w.statusBar)
    , m_form({w.channel, w.prf, w.dataRate, w.preamble, w.tagId,
              w.readConfig})
    , m_flow(new ConfigFlow(this))
    , m_presentMessageBox(&showWithOkButton)
{
    if (m_statusBar)
        connect(this, &UwbConfigPageController::statusMessage, m_statusBar, &QStatusBar::showMessage);
    connect(m_flow, &ConfigFlow::statusMessage, this, &UwbConfigPageController::showStatus);
    connect(m_flow, &ConfigFlow::messageBox, this, &UwbConfigPageController::showMessageBox);
    connect(m_flow, &ConfigFlow::logLine, this, &UwbConfigPageController::appendConfigLog);
}

void UwbConfigPageController::setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    // An empty presenter brings back the default box, so showMessageBox can call the member
    // without a check.
    m_presentMessageBox = presenter ? std::move(presenter) : MessageBoxPresenter(&showWithOkButton);
}

void UwbConfigPageController::setupPage()
{
    // The boxes are completed before the form is built and reset, so both steps work on the full
    // set of choices.
    addMissingItems(m_comboBoxUwbChannel, {"2", "3", "5", "6", "8", "9", "10", "12"});
    addMissingItems(m_comboBoxUwbDataRate, {"850 Kbps", "6.8 Mbps", "7.8 Mbps", "27 Mbps", "31 Mbps"});
    buildAdvancedForm();
    resetFormToDefaults();
    hideBasicFormRows();
    if (m_pushButtonReadUwbConfig)
        connect(m_pushButtonReadUwbConfig, &QPushButton::clicked, this, &UwbConfigPageController::onReadConfigClicked);
    if (m_pushButtonSaveUwbConfig) {
        // The save button serves as the export button: its click goes to onExportConfigClicked,
        // not to onSaveConfigClicked, which only reports that saving is unsupported.
        connect(m_pushButtonSaveUwbConfig, &QPushButton::clicked, this, &UwbConfigPageController::onExportConfigClicked);
        m_pushButtonSaveUwbConfig->show();
        m_pushButtonSaveUwbConfig->setEnabled(true);
        m_pushButtonSaveUwbConfig->setText(QStringLiteral("导出配置"));
        m_pushButtonSaveUwbConfig->setToolTip(QStringLiteral("将当前页面配置导出为本地 JSON 文件"));
    }
    addImportButton();
}

void UwbConfigPageController::buildAdvancedForm()
{
    if (!m_form.build())
        return;
    createParts();
    connectParts();
    connectForm();
}

void UwbConfigPageController::createParts()
{
    const auto table = [this](QLatin1String cells, QLatin1String count) {
        return std::pair<QTableWidget *, QSpinBox *>(m_form.table(cells), m_form.spinBox(count));
    };
    const auto [aoaTable, aoaCount] = table(uwb::key::aoaLut, uwb::key::nAoaLutEntryCnt);
    const auto [eleTable, eleCount] = table(uwb::key::eleLut, uwb::key::nEleLutEntryCnt);
    m_files = new ConfigFileTransfer({{aoaTable, aoaCount}, {eleTable, eleCount}, m_form.summaryEuiLabel()}, this);
    m_files->setFileDialogProvider(m_fileDialog);
    m_calibration = new LutCalibrationController({{aoaTable, aoaCount, m_form.calibrateButtons(Group::AoaLut)},
                                                  {eleTable, eleCount, m_form.calibrateButtons(Group::EleLut)},
                                                  m_form.comboBox(uwb::key::deviceType)},
                                                 this);
}

void UwbConfigPageController::connectParts()
{
    connect(m_files, &ConfigFileTransfer::statusMessage, this, &UwbConfigPageController::showStatus);
    connect(m_files, &ConfigFileTransfer::logLine, this, &UwbConfigPageController::appendConfigLog);
    connect(m_files, &ConfigFileTransfer::configLoaded, this, &UwbConfigPageController::onConfigFileLoaded);
    connect(m_calibration, &LutCalibrationController::statusMessage, this, &UwbConfigPageController::showStatus);
}

void UwbConfigPageController::connectForm()
{
    if (QSpinBox *maxResp = m_form.spinBox(uwb::key::maxRespNumber)) {
        connect(maxResp, &QSpinBox::valueChanged, this, &UwbConfigPageController::refreshCommunicationHzOptions);
        connect(maxResp, &QSpinBox::editingFinished, this, &UwbConfigPageController::refreshCommunicationHzOptions);
        refreshCommunicationHzOptions();
    }
    struct Wiring
    {
        Group group;
        void (UwbConfigPageController::*slot)();
    };
    static constexpr Wiring applies[] = {
        {Group::MacAddr, &UwbConfigPageController::onApplyMacAddrClicked},
        {Group::TargetList, &UwbConfigPageController::onApplyTargetListClicked},
        {Group::RangingParam, &UwbConfigPageController::onApplyRangingParamClicked},
        {Group::AntennaParam, &UwbConfigPageController::onApplyAntennaParamClicked},
        {Group::AoaLut, &UwbConfigPageController::onApplyAoaLutClicked},
        {Group::EleLut, &UwbConfigPageController::onApplyEleLutClicked},
        {Group::StsParam, &UwbConfigPageController::onApplyStsParamClicked},
        {Group::StsKeyIv, &UwbConfigPageController::onApplyStsKeyIvClicked},
        {Group::FilterCoeff, &UwbConfigPageController::onApplyFilterCoeffClicked},
    };
    for (const Wiring &w : applies) {
        if (QPushButton *b = m_form.applyButton(w.group))
            connect(b, &QPushButton::clicked, this, w.slot);
    }
    const auto wire = [this](QPushButton *b, void (UwbConfigPageController::*slot)()) {
        if (b)
            connect(b, &QPushButton::clicked, this, slot);
    };
    wire(m_form.lutImportButton(Group::AoaLut), &UwbConfigPageController::onImportAoaLutClicked);
    wire(m_form.lutExportButton(Group::AoaLut), &UwbConfigPageController::onExportAoaLutClicked);
    wire(m_form.lutImportButton(Group::EleLut), &UwbConfigPageController::onImportEleLutClicked);
    wire(m_form.lutExportButton(Group::EleLut), &UwbConfigPageController::onExportEleLutClicked);
    wire(m_form.generateIvButton(), &UwbConfigPageController::onGenerateRandomStsIvClicked);
}

void UwbConfigPageController::hideBasicFormRows()
{
    // The rows are hidden, not deleted, so pointers that this class and m_form hold to widgets
    // among them stay valid.
    QWidget *page = pageWithLayout(m_pushButtonReadUwbConfig ? m_pushButtonReadUwbConfig->parentWidget() : nullptr);
    auto *basic = page ? page->findChild<QFormLayout *>(QStringLiteral("formLayoutUwbConfig")) : nullptr;
    if (!basic)
        return;
    for (int row = 0; row < basic->rowCount(); ++row) {
        for (QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
            // An empty cell gives a null item, and a spacer or nested layout gives an item without
            // a widget; both are passed over.
            if (QLayoutItem *item = basic->itemAt(row, role); item && item->widget())
                item->widget()->hide();
        }
    }
}

void UwbConfigPageController::addImportButton()
{
    // The member doubles as the guard against adding a second import button.
    if (m_importConfigButton || !m_pushButtonReadUwbConfig || !m_pushButtonReadUwbConfig->parentWidget())
        return;
    auto *row = m_pushButtonReadUwbConfig->parentWidget()->findChild<QHBoxLayout *>(
        QStringLiteral("horizontalLayoutPage3Buttons"));
    if (!row)
        return;
    m_importConfigButton = new QPushButton(QStringLiteral("导入配置"), m_pushButtonReadUwbConfig->parentWidget());
    m_importConfigButton->setObjectName(QStringLiteral("pushButtonImportUwbConfig"));
    m_importConfigButton->setToolTip(QStringLiteral("从本地 JSON 文件导入到当前页面（不自动下发）"));
    m_importConfigButton->setSizePolicy(m_pushButtonReadUwbConfig->sizePolicy());
    m_importConfigButton->setMinimumSize(m_pushButtonReadUwbConfig->minimumSize());
    m_importConfigButton->setMaximumSize(m_pushButtonReadUwbConfig->maximumSize());
    connect(m_importConfigButton, &QPushButton::clicked, this, &UwbConfigPageController::onImportConfigClicked);
    // The new button goes directly before the export button. If that one is absent or sits in
    // another layout, the index is -1 and the new button goes to the end of the row.
    const int at = m_pushButtonSaveUwbConfig ? row->indexOf(m_pushButtonSaveUwbConfig) : -1;
    if (at >= 0)
        row->insertWidget(at, m_importConfigButton);
    else
        row->addWidget(m_importConfigButton);
}

void UwbConfigPageController::resetFormToDefaults()
{
    // Calibrations are stopped first, so that none carries on against fields that were reset
    // beneath it.
    stopCalibrations();
    m_form.reset();
}

void UwbConfigPageController::stopCalibrations()
{
    if (m_calibration)
        m_calibration->stopAll();
}

void UwbConfigPageController::setFileDialogProvider(FileDialogProvider provider)
{
    m_fileDialog = std::move(provider);
    if (m_files)
        m_files->setFileDialogProvider(m_fileDialog);
}

void UwbConfigPageController::onExportConfigClicked()
{
    if (m_files)
        m_files->exportConfig(collectConfigMap());
}

void UwbConfigPageController::onImportConfigClicked()
{
    if (m_files)
        m_files->importConfig();
}

void UwbConfigPageController::onConfigFileLoaded(const QVariantMap &configMap)
{
    onUwbConfigReadData(configMap);
    m_flow->markReady();
}

void UwbConfigPageController::onImportAoaLutClicked()
{
    if (m_files)
        m_files->importLut(Group::AoaLut);
}

void UwbConfigPageController::onExportAoaLutClicked()
{
    if (m_files)
        m_files->exportLut(Group::AoaLut);
}

void UwbConfigPageController::onImportEleLutClicked()
{
    if (m_files)
        m_files->importLut(Group::EleLut);
}

void UwbConfigPageController::onExportEleLutClicked()
{
    if (m_files)
        m_files->exportLut(Group::EleLut);
}

void UwbConfigPageController::startAoaCalibration(int row)
{
    if (m_calibration)
        m_calibration->start(Group::AoaLut, row);
}

void UwbConfigPageController::startEleCalibration(int row)
{
    if (m_calibration)
        m_calibration->start(Group::EleLut, row);
}

void UwbConfigPageController::stopAoaCalibration(bool announce)
{
    if (m_calibration)
        m_calibration->stop(Group::AoaLut, announce);
}

void UwbConfigPageController::stopEleCalibration(bool announce)
{
    if (m_calibration)
        m_calibration->stop(Group::EleLut, announce);
}

int UwbConfigPageController::aoaCalibrationRowInProgress() const
{
    return m_calibration ? m_calibration->rowInProgress(Group::AoaLut) : -1;
}

int UwbConfigPageController::eleCalibrationRowInProgress() const
{
    return m_calibration ? m_calibration->rowInProgress(Group::EleLut) : -1;
}

void UwbConfigPageController::onUwbExtAoaRawSample(int deltaPhase)
{
    if (m_calibration)
        m_calibration->onAoaRawSample(deltaPhase);
}

void UwbConfigPageController::onUwbExtPitchRawSample(int deltaPhase)
{
    if (m_calibration)
        m_calibration->onPitchRawSample(deltaPhase);
}

void UwbConfigPageController::onGenerateRandomStsIvClicked()
{
    auto *iv = qobject_cast<QLineEdit *>(m_form.widget(uwb::key::nStsIvHex));
    if (!iv)
        return;
    iv->setText(uwb::config::randomStsIvHex(*QRandomGenerator::system()));
    showStatus(QStringLiteral("已生成随机组 IV：请将相同值复制到同组标签和基站，再分别应用 0x08"), kIvStatusMs);
}

void UwbConfigPageController::onReadConfigClicked()
{
    resetFormToDefaults();
    m_flow->startRead(selectedModule());
    emit requestReadConfig();
    showStatus(QStringLiteral("Reading UWB config..."), kReadStatusMs);
}

uwb::ModuleClient *UwbConfigPageController::selectedModule() const
{
    return m_moduleSource ? m_moduleSource() : nullptr;
}

void UwbConfigPageController::onSaveConfigClicked()
{
    showStatus(QStringLiteral("Save is unsupported in CRC16-only protocol"), kSaveStatusMs);
}

void UwbConfigPageController::onUwbConfigReadResult(bool ok, const QString &message)
{
    m_flow->onReadResult(ok, message);
}

void UwbConfigPageController::onUwbConfigSetResult(bool ok, uchar responseCmd, uchar status, const QString &message)
{
    m_flow->onSetResult(ok, responseCmd, status, message);
}

void UwbConfigPageController::onUwbConfigReadData(const QVariantMap &configMap)
{
    // Only fills the form; the outcome of the read is reported separately through
    // onUwbConfigReadResult.
    m_form.fill(configMap);
}

void UwbConfigPageController::sendConfigCommand(uchar configCmd, const QString &label)
{
    if (!m_flow->beginApply())
        return;
    const QVariantMap configMap = m_form.collect();
    appendConfigLog(ConfigFlow::applyEmitLogLine(configMap));
    // Shown before the request leaves: a serial side that fails at once answers during the
    // emit, and its failure must stay the last word in the status bar.
    showStatus(QStringLiteral("Sending %1 ...").arg(label), kSendingStatusMs);
    emit requestApplyConfigPacket(configMap, configCmd);
    m_flow->sendPacket(selectedModule(), configMap, configCmd);
    m_flow->finishApply();
}

void UwbConfigPageController::sendGroupCommand(Group group)
{
    // A group without an entry in the specification is dropped silently.
    if (const uwb::config::GroupSpec *g = uwb::config::groupSpecFor(group))
        sendConfigCommand(g->command, QString::fromLatin1(g->commandLabel()));
}

bool UwbConfigPageController::requireResp(const char *refusal)
{
    int role = -1;
    // A role that cannot be read is refused like a tag, because only a confirmed 0 passes.
    if (m_form.currentRole(&role) && role == 0)
        return true;
    showStatus(QString::fromUtf8(refusal), kRefusalStatusMs);
    return false;
}

bool UwbConfigPageController::requireEntryCount(QLatin1String key, const char *refusal)
{
    int count = 0;
    // A count of 0 is refused like a missing field, so an empty table is not sent.
    if (m_form.spinValue(key, &count) && count > 0)
        return true;
    showStatus(QString::fromUtf8(refusal), kRefusalStatusMs);
    return false;
}

void UwbConfigPageController::onApplyMacAddrClicked()
{
    sendGroupCommand(Group::MacAddr);
}

void UwbConfigPageController::onApplyTargetListClicked()
{
    // Has to come before the send, which collects the form: a frequency that the refresh changes
    // is then part of the map that goes out.
    refreshCommunicationHzOptions();
    sendGroupCommand(Group::TargetList);
}

void UwbConfigPageController::onApplyRangingParamClicked()
{
    sendGroupCommand(Group::RangingParam);
}

void UwbConfigPageController::onApplyAntennaParamClicked()
{
    sendGroupCommand(Group::AntennaParam);
}

void UwbConfigPageController::onApplyAoaLutClicked()
{
    // The role is tested first and && stops at the first refusal, so the status bar shows a single
    // reason: a tag with a count of 0 is told about the role only.
    if (requireResp("SET_AOA_LUT 仅基站可用")
        && requireEntryCount(uwb::key::nAoaLutEntryCnt, "请先填写有效的 AOA LUT 条目数"))
        sendGroupCommand(Group::AoaLut);
}

void UwbConfigPageController::onApplyEleLutClicked()
{
    if (requireResp("SET_ELE_LUT 仅基站可用")
        && requireEntryCount(uwb::key::nEleLutEntryCnt, "请先填写有效的俯仰 LUT 条目数"))
        sendGroupCommand(Group::EleLut);
}

void UwbConfigPageController::onApplyStsKeyIvClicked()
{
    sendGroupCommand(Group::StsKeyIv);
}

void UwbConfigPageController::onApplyStsParamClicked()
{
    sendGroupCommand(Group::StsParam);
}

void UwbConfigPageController::onApplyFilterCoeffClicked()
{
    // The role is the sole condition here, as this group is sent without an entry count.
    if (requireResp("SET_FILTER_COEFF is RESP only"))
        sendGroupCommand(Group::FilterCoeff);
}

void UwbConfigPageController::appendConfigLog(const QString &line)
{
    QString reason;
    if (m_configLog.append(line, &reason)) {
        m_configLogFailure.clear();
        return;
    }
    // Once per cause, not for every line that follows it.
    if (reason == m_configLogFailure)
        return;
    m_configLogFailure = reason;
    showStatus(QStringLiteral("配置日志写入失败：%1").arg(reason), kLogFailureStatusMs);
}

void UwbConfigPageController::showStatus(const QString &text, int timeoutMs)
{
    emit statusMessage(text, timeoutMs);
}

void UwbConfigPageController::showMessageBox(ConfigFlow::BoxIcon icon, const QString &title, const QString &text)
{
    // The box belongs to the top-level window around the status bar; without a status bar it has
    // no parent.
    QWidget *parent = m_statusBar ? m_statusBar->window() : nullptr;
    // Every icon other than Warning is shown as Information.
    m_presentMessageBox(parent, icon == ConfigFlow::BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                      title, text);
}
