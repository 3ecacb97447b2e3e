#include "config/configfiletransfer.h"

#include "config/configfiles.h"
#include "config/configform.h"
#include "link/checkedwrite.h"
#include "link/lastfolder.h"
#include "link/regularfile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

using uwb::config::Group;
using uwb::config::LutKind;

namespace {

constexpr int kFileStatusMs = 3000;
constexpr int kFileErrorStatusMs = 4000;
const char *const kJsonFilter = "JSON Files (*.json);;All Files (*)";
const char *const kLutFilter = "CSV Files (*.csv);;Text Files (*.txt);;All Files (*)";

struct LutTexts
{
    LutKind kind;
    const char *exportTitle;
    const char *importTitle;
    const char *exported;
    const char *imported;
};

LutTexts lutTexts(Group table)
{
    if (table == Group::AoaLut)
        return {LutKind::Aoa, "导出 AOA LUT", "导入 AOA LUT", "已导出 AOA LUT: %1", "已导入 AOA LUT: %1 行"};
    return {LutKind::Ele, "导出俯仰角 LUT", "导入俯仰角 LUT", "已导出俯仰角 LUT: %1", "已导入俯仰角 LUT: %1 行"};
}

QString defaultFileDialog(ConfigFileTransfer::FileDialog kind, const QString &title, const QString &defaultName,
                          const QString &filter)
{
    const QString folderKind = QStringLiteral("config");
    const QString chosen =
        kind == ConfigFileTransfer::FileDialog::Save
            ? QFileDialog::getSaveFileName(nullptr, title, uwb::dialogStartPath(folderKind, defaultName), filter)
            : QFileDialog::getOpenFileName(nullptr, title, uwb::dialogStartPath(folderKind), filter);
    uwb::rememberDialogChoice(folderKind, chosen);
    return chosen;
}

} // namespace

ConfigFileTransfer::ConfigFileTransfer(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_widgets(widgets)
{
}

const ConfigFileTransfer::Table &ConfigFileTransfer::widgetsOf(Group table) const
{
    return table == Group::AoaLut ? m_widgets.aoa : m_widgets.ele;
}

QString ConfigFileTransfer::euiTag() const
{
    return uwb::config::euiFileTag(m_widgets.eui ? m_widgets.eui->text() : QString());
}

QString ConfigFileTransfer::chooseFile(FileDialog kind, const QString &title, const QString &defaultName,
                                       const QString &filter) const
{
    return m_fileDialog ? m_fileDialog(kind, title, defaultName, filter) : defaultFileDialog(kind, title, defaultName, filter);
}

void ConfigFileTransfer::exportConfig(const QVariantMap &configMap)
{
    const QByteArray document = uwb::config::configFileDocument(configMap, QDateTime::currentDateTime());
    const QString name = uwb::config::defaultConfigFileName(QDate::currentDate(), euiTag());
    const QString path = chooseFile(FileDialog::Save, QStringLiteral("导出配置"), name, QLatin1String(kJsonFilter));
    if (path.isEmpty())
        return;
    QString error;
    if (!uwb::saveWholeFile(path, document, &error)) {
        emit statusMessage(QStringLiteral("保存配置文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    emit statusMessage(QStringLiteral("已导出配置文件: %1").arg(QFileInfo(path).fileName()), kFileStatusMs);
}

void ConfigFileTransfer::importConfig()
{
    const QString path = chooseFile(FileDialog::Open, QStringLiteral("导入配置"), QString(), QLatin1String(kJsonFilter));
    if (path.isEmpty())
        return;
    using Failure = uwb::config::ConfigFileImport::Failure;
    const uwb::config::ConfigFileImport imported = uwb::config::importConfigFile(path);
    if (imported.failure == Failure::Open || imported.failure == Failure::TooLarge) {
        emit statusMessage(QStringLiteral("打开配置文件失败: %1")
                               .arg(imported.failure == Failure::Open
                                        ? imported.openError
                                        : QStringLiteral("file is larger than 1 MiB, not a configuration file")),
                           kFileStatusMs);
        return;
    }
    const uwb::config::ConfigFileRead &read = imported.read;
    if (!read.ok) {
        emit statusMessage(read.status, read.statusMs);
        return;
    }
    emit configLoaded(read.map);
    const QString fileName = QFileInfo(path).fileName();
    emit logLine(QStringLiteral("import_config loaded: file=%1 entries=%2 ready=1").arg(fileName).arg(read.map.size()));
    QString text = QStringLiteral("已导入配置文件: %1").arg(fileName);
    // A list longer than its table: the table keeps its size, and the user learns what was left out.
    for (const QString &note : read.notes) {
        emit logLine(QStringLiteral("import_config note: %1").arg(note));
        text += QStringLiteral("; ") + note;
    }
    emit statusMessage(text, read.notes.isEmpty() ? kFileStatusMs : kFileErrorStatusMs);
}

void ConfigFileTransfer::exportLut(Group table)
{
    const LutTexts texts = lutTexts(table);
    const QString name = uwb::config::defaultLutFileName(texts.kind, QDate::currentDate(), euiTag());
    const QString path = chooseFile(FileDialog::Save, QString::fromUtf8(texts.exportTitle), name,
                                    QLatin1String(kLutFilter));
    if (path.isEmpty())
        return;
    QVector<uwb::config::LutPair> pairs;
    const Table &w = widgetsOf(table);
    if (w.table && w.entryCount) {
        const int count = qBound(0, w.entryCount->value(), w.table->rowCount());
        for (int r = 0; r < count; ++r)
            pairs.append({uwb::config::readCellInt(w.table, r, 0), uwb::config::readCellInt(w.table, r, 1)});
    }
    const QByteArray text = uwb::config::lutFileText(texts.kind, pairs);
    QString error;
    if (!uwb::saveWholeFile(path, text, &error)) {
        emit statusMessage(QStringLiteral("保存文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    emit statusMessage(QString::fromUtf8(texts.exported).arg(path), kFileStatusMs);
}

void ConfigFileTransfer::importLut(Group table)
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
        emit statusMessage(QStringLiteral("打开文件失败: %1").arg(error), kFileStatusMs);
        return;
    }
    const Table &w = widgetsOf(table);
    const int rows = w.table ? w.table->rowCount() : uwb::config::kLutRows;
    const uwb::config::LutFileRead read = uwb::config::readLutFile(file, texts.kind, rows);
    if (!read.ok) {
        emit statusMessage(read.status, kFileErrorStatusMs);
        return;
    }
    if (!w.table)
        return;
    for (int r = 0; r < rows; ++r) {
        const bool used = r < read.pairs.size();
        uwb::config::writeCellInt(w.table, r, 0, used ? read.pairs.at(r).angle : 0);
        uwb::config::writeCellInt(w.table, r, 1, used ? read.pairs.at(r).deltaPhase : 0);
    }
    if (w.entryCount)
        w.entryCount->setValue(int(read.pairs.size()));
    emit statusMessage(QString::fromUtf8(texts.imported).arg(read.pairs.size()), kFileStatusMs);
}
