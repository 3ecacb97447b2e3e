// Configuration and look-up-table files, calibration and the random STS IV: the buttons exist
// and are wired; what they do comes with the file formats.

#include "config/uwbconfigpagecontroller.h"

namespace {
constexpr int kPendingStatusMs = 2500;
const char *const kNotYet = "%1: not available in this build yet";
} // namespace

void UwbConfigPageController::onImportConfigClicked()
{
    showStatus(QString::fromLatin1(kNotYet).arg(QStringLiteral("导入配置")), kPendingStatusMs);
}

void UwbConfigPageController::onExportConfigClicked()
{
    showStatus(QString::fromLatin1(kNotYet).arg(QStringLiteral("导出配置")), kPendingStatusMs);
}

void UwbConfigPageController::onImportAoaLutClicked() {}
void UwbConfigPageController::onExportAoaLutClicked() {}
void UwbConfigPageController::onImportEleLutClicked() {}
void UwbConfigPageController::onExportEleLutClicked() {}
void UwbConfigPageController::onGenerateRandomStsIvClicked() {}
void UwbConfigPageController::onUwbExtAoaRawSample(int) {}
void UwbConfigPageController::onUwbExtPitchRawSample(int) {}
