// Configuration and look-up-table files, and the random STS IV. Nothing here talks to the
// module; every failure is one status message and changes nothing.

#include "config/uwbconfigpagecontroller.h"

#include "config/configfiles.h"
#include "link/checkedwrite.h"
#include "link/configkeys.h"
#include "link/regularfile.h"

#include <QDate>
#include <QFile>
#include "link/lastfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableWidget>

using uwb::config::Group;
using uwb::config::LutKind;

namespace {

constexpr int kFileStatusMs = 3000;
constexpr int kFileErrorStatusMs = 4000;
constexpr int kIvStatusMs = 6000;
const char *const kJsonFilter = "JSON Files (*.json);;All Files (*)";
const char *const kLutFilter = "CSV Files (*.csv);;Text Files (*.txt);;All Files (*)";

// File kind, form keys and texts of one table, shared by exportLut and importLut. %1 is the path
// in `exported` but the number of rows in `imported`.
struct LutTexts
{
    LutKind kind;
    QLatin1String tableKey;
    QLatin1String countKey;
    const char *exportTitle;
    const char *importTitle;
    const char *exported;
    const char *imported;
};

LutTexts lutTexts(Group table)
{
    if (table == Group::AoaLut)
        return {LutKind::Aoa, uwb::key::aoaLut, uwb::key::nAoaLutEntryCnt, "导出 AOA LUT", "导入 AOA LUT",
                "已导出 AOA LUT: %1", "已导入 AOA LUT: %1 行"};
    return {LutKind::Ele, uwb::key::eleLut, uwb::key::nEleLutEntryCnt, "导出俯仰角 LUT", "导入俯仰角 LUT",
            "已导出俯仰角 LUT: %1", "已导入俯仰角 LUT: %1 行"};
}

QString defaultFileDialog(UwbConfigPageController::FileDialog kind, const QString &title, const QString &defaultName,
                          const QString &filter)
{
    const QString folderKind = QStringLiteral("config");
    const QString chosen =
        kind == UwbConfigPageController::FileDialog::Save
            ? QFileDialog::getSaveFileName(nullptr, title, uwb::dialogStartPath(folderKind, defaultName), filter)
            : QFileDialog::getOpenFileName(nullptr, title, uwb::dialogStartPath(folderKind), filter);
    uwb::rememberDialogChoice(folderKind, chosen);
    return chosen;
}

} // namespace

void UwbConfigPageController::setFileDialogProvider(FileDialogProvider provider)
{
    m_fileDialog = std::move(provider);
}

QString UwbConfigPageController::chooseFile(FileDialog kind, const QString &title, const QString &defaultName,
                                            const QString &filter) const
{
    return m_fileDialog ? m_fileDialog(kind, title, defaultName, filter) : defaultFileDialog(kind, title, defaultName, filter);
}

void UwbConfigPageController::onExportConfigClicked()
{
    const QByteArray document = uwb::config::configFileDocument(collectConfigMap(), QDateTime::currentDateTime());
    const QString name = uwb::config::defaultConfigFileName(QDate::currentDate(),
                                                            uwb::config::euiFileTag(m_form.euiLabelText()));
    const QString path = chooseFile(FileDialog::Save, QStringLiteral("导出配置"), name, QLatin1String(kJsonFilter));
    if (path.isEmpty())
        return;
    QString error;
    if (!uwb::saveWholeFile(path, document, &error)) {
        showStatus(QStringLiteral("保存配置文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    showStatus(QStringLiteral("已导出配置文件: %1").arg(QFileInfo(path).fileName()), kFileStatusMs);
}

void UwbConfigPageController::onImportConfigClicked()
{
    const QString path = chooseFile(FileDialog::Open, QStringLiteral("导入配置"), QString(), QLatin1String(kJsonFilter));
    if (path.isEmpty())
        return;
    using Failure = uwb::config::ConfigFileImport::Failure;
    const uwb::config::ConfigFileImport imported = uwb::config::importConfigFile(path);
    if (imported.failure == Failure::Open || imported.failure == Failure::TooLarge) {
        showStatus(QStringLiteral("打开配置文件失败: %1")
                       .arg(imported.failure == Failure::Open
                                ? imported.openError
                                : QStringLiteral("file is larger than 1 MiB, not a configuration file")),
                   kFileStatusMs);
        return;
    }
    const uwb::config::ConfigFileRead &read = imported.read;
    if (!read.ok) {
        showStatus(read.status, read.statusMs);
        return;
    }
    onUwbConfigReadData(read.map);
    m_flow->markReady();
    const QString fileName = QFileInfo(path).fileName();
    appendConfigLog(QStringLiteral("import_config loaded: file=%1 entries=%2 ready=1").arg(fileName).arg(read.map.size()));
    QString text = QStringLiteral("已导入配置文件: %1").arg(fileName);
    // A list longer than its table: the table keeps its size, and the user learns what was left out.
    for (const QString &note : read.notes) {
        appendConfigLog(QStringLiteral("import_config note: %1").arg(note));
        text += QStringLiteral("; ") + note;
    }
    showStatus(text, read.notes.isEmpty() ? kFileStatusMs : kFileErrorStatusMs);
}

void UwbConfigPageController::exportLut(Group table)
{
    const LutTexts texts = lutTexts(table);
    const QString name = uwb::config::defaultLutFileName(texts.kind, QDate::currentDate(),
                                                         uwb::config::euiFileTag(m_form.euiLabelText()));
    const QString path = chooseFile(FileDialog::Save, QString::fromUtf8(texts.exportTitle), name,
                                    QLatin1String(kLutFilter));
    if (path.isEmpty())
        return;
    QVector<uwb::config::LutPair> pairs;
    const QTableWidget *t = m_form.table(texts.tableKey);
    int count = 0;
    if (t && m_form.spinValue(texts.countKey, &count)) {
        count = qBound(0, count, t->rowCount());
        for (int r = 0; r < count; ++r)
            pairs.append({uwb::config::readCellInt(t, r, 0), uwb::config::readCellInt(t, r, 1)});
    }
    const QByteArray text = uwb::config::lutFileText(texts.kind, pairs);
    QString error;
    if (!uwb::saveWholeFile(path, text, &error)) {
        showStatus(QStringLiteral("保存文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    showStatus(QString::fromUtf8(texts.exported).arg(path), kFileStatusMs);
}

// The file replaces the table as a whole and is not merged into it. No cell is written until the
// read has succeeded.
void UwbConfigPageController::importLut(Group table)
{
    const LutTexts texts = lutTexts(table);
    const QString path = chooseFile(FileDialog::Open, QString::fromUtf8(texts.importTitle), QString(),
                                    QLatin1String(kLutFilter));
    if (path.isEmpty())
        return;
    // Not in text mode: the reader tells CR, CR LF and LF apart itself, and a UTF-16 file must
    // keep its bytes.
    QFile file;
    QString error;
    if (!uwb::openRegularFile(file, path, QIODevice::ReadOnly, &error)) {
        showStatus(QStringLiteral("打开文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    QTableWidget *t = m_form.table(texts.tableKey);
    // Without a table kLutRows stands in, so the file is still read and its errors are reported
    // before the return below.
    const int rows = t ? t->rowCount() : uwb::config::kLutRows;
    const uwb::config::LutFileRead read = uwb::config::readLutFile(file, texts.kind, rows);
    if (!read.ok) {
        showStatus(read.status, kFileErrorStatusMs);
        return;
    }
    if (!t)
        return;
    // Rows past the end of the file are zeroed so that old entries do not linger: a 3-row file in
    // a 10-row table fills rows 0 to 2 and sets both columns of rows 3 to 9 to 0.
    for (int r = 0; r < rows; ++r) {
        const bool used = r < read.pairs.size();
        uwb::config::writeCellInt(t, r, 0, used ? read.pairs.at(r).angle : 0);
        uwb::config::writeCellInt(t, r, 1, used ? read.pairs.at(r).deltaPhase : 0);
    }
    // exportLut goes by this count, so it has to follow the imported rows; otherwise a later
    // export would cut entries off or add zeroed ones.
    if (QSpinBox *count = m_form.spinBox(texts.countKey))
        count->setValue(int(read.pairs.size()));
    showStatus(QString::fromUtf8(texts.imported).arg(read.pairs.size()), kFileStatusMs);
}

void UwbConfigPageController::onImportAoaLutClicked()
{
    importLut(Group::AoaLut);
}

void UwbConfigPageController::onExportAoaLutClicked()
{
    exportLut(Group::AoaLut);
}

void UwbConfigPageController::onImportEleLutClicked()
{
    importLut(Group::EleLut);
}

void UwbConfigPageController::onExportEleLutClicked()
{
    exportLut(Group::EleLut);
}

// Only fills the form field. The message tells the user to copy the same value to the tags and
// anchors of the group and then apply 0x08 on each.
void UwbConfigPageController::onGenerateRandomStsIvClicked()
{
    auto *iv = qobject_cast<QLineEdit *>(m_form.widget(uwb::key::nStsIvHex));
    if (!iv)
        return;
    // system() draws from the operating system's random source, so the value does not depend on a
    // seed kept by the program.
    iv->setText(uwb::config::randomStsIvHex(*QRandomGenerator::system()));
    showStatus(QStringLiteral("已生成随机组 IV：请将相同值复制到同组标签和基站，再分别应用 0x08"), kIvStatusMs);
}
