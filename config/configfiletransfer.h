#pragma once

// The configuration page's files: the whole form to and from a JSON file, and each look-up
// table to and from a CSV file. Nothing here talks to the module; every failure is one status
// message and changes nothing. A loaded configuration file goes to the page as configLoaded(),
// which fills the form with it.

#include "config/configfields.h"

#include <QObject>
#include <QVariantMap>

#include <functional>

class QLabel;
class QSpinBox;
class QTableWidget;

class ConfigFileTransfer : public QObject
{
    Q_OBJECT

public:
    // The open and save dialogs (no parent window); an empty answer is a cancel.
    enum class FileDialog { Open, Save };
    using FileDialogProvider = std::function<QString(FileDialog kind, const QString &title, const QString &defaultName,
                                                     const QString &filter)>;

    // One look-up table of the form: its cells and its entry count.
    struct Table {
        QTableWidget *table = nullptr;
        QSpinBox *entryCount = nullptr;
    };
    // The form's widgets it reads and writes; the summary's identifier names the files.
    struct Widgets {
        Table aoa;
        Table ele;
        QLabel *eui = nullptr;
    };

    ConfigFileTransfer(const Widgets &widgets, QObject *parent);

    // Null: the system's dialogs, starting in the folder last used for configuration files.
    void setFileDialogProvider(FileDialogProvider provider) { m_fileDialog = std::move(provider); }

    // `configMap`: the whole form, as collected now.
    void exportConfig(const QVariantMap &configMap);
    void importConfig();
    void exportLut(uwb::config::Group table);
    void importLut(uwb::config::Group table);

signals:
    void statusMessage(const QString &text, int timeoutMs);
    // A line for the page's log.
    void logLine(const QString &line);
    // A configuration file was read: the map to lay over the form (before its log lines and its
    // status come).
    void configLoaded(const QVariantMap &configMap);

private:
    const Table &widgetsOf(uwb::config::Group table) const;
    QString euiTag() const;
    QString chooseFile(FileDialog kind, const QString &title, const QString &defaultName, const QString &filter) const;

    Widgets m_widgets;
    FileDialogProvider m_fileDialog;
};
