#pragma once

// The configuration page as the main window's form lays it out (the basic form, the button
// row and the spacer), with a status bar, and the page controller set up on it. Message boxes
// are recorded instead of shown; the page log goes to a private temporary directory. The page's
// module is a real module client whose port was never opened and whose events nobody takes: a
// module that never answers, as a page with no serial side behind it; tests hand the page the
// serial side's results themselves.

#include "config/uwbconfigpagecontroller.h"
#include "link/moduleclient.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace configtest {

// One recorded box. The presenter fills it with a braced list, so the field order must stay icon,
// title, text, parent, although the callback itself receives the parent first.
struct ShownBox
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QWidget *parent;
};

struct ConfigPage
{
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QWidget *page = new QWidget(window.get());
    QComboBox *channel = new QComboBox(page);
    QComboBox *prf = new QComboBox(page);
    QComboBox *dataRate = new QComboBox(page);
    QComboBox *preamble = new QComboBox(page);
    QLineEdit *tagId = new QLineEdit(page);
    QPushButton *read = new QPushButton(QStringLiteral("读取配置"), page);
    QPushButton *save = new QPushButton(QStringLiteral("保存配置"), page);
    UwbConfigPageController *controller = nullptr;
    QList<ShownBox> boxes;
    QTemporaryDir logDir;
    std::unique_ptr<uwb::ModuleClient> module;

    ConfigPage()
    {
        module = std::make_unique<uwb::ModuleClient>(logDir.path());
        module->keepLinkOnThisThread();
        page->setObjectName(QStringLiteral("page3"));
        window->setCentralWidget(page);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setObjectName(QStringLiteral("verticalLayoutPage3"));
        auto *basic = new QFormLayout;
        basic->setObjectName(QStringLiteral("formLayoutUwbConfig"));
        channel->setObjectName(QStringLiteral("comboBoxUwbChannel"));
        channel->addItems({QStringLiteral("5"), QStringLiteral("9")});
        prf->setObjectName(QStringLiteral("comboBoxUwbPrf"));
        prf->addItems({QStringLiteral("16 MHz"), QStringLiteral("64 MHz")});
        dataRate->setObjectName(QStringLiteral("comboBoxUwbDataRate"));
        dataRate->addItems({QStringLiteral("110 Kbps"), QStringLiteral("850 Kbps"), QStringLiteral("6.8 Mbps")});
        preamble->setObjectName(QStringLiteral("comboBoxUwbPreamble"));
        preamble->addItems({QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("1024")});
        tagId->setObjectName(QStringLiteral("lineEditTagId"));
        basic->addRow(new QLabel(QStringLiteral("信道"), page), channel);
        basic->addRow(new QLabel(QStringLiteral("PRF"), page), prf);
        basic->addRow(new QLabel(QStringLiteral("速率"), page), dataRate);
        basic->addRow(new QLabel(QStringLiteral("前导码长度"), page), preamble);
        basic->addRow(new QLabel(QStringLiteral("Tag ID"), page), tagId);
        pageLayout->addLayout(basic);
        auto *buttons = new QHBoxLayout;
        buttons->setObjectName(QStringLiteral("horizontalLayoutPage3Buttons"));
        read->setObjectName(QStringLiteral("pushButtonReadUwbConfig"));
        save->setObjectName(QStringLiteral("pushButtonSaveUwbConfig"));
        buttons->addWidget(read);
        buttons->addWidget(save);
        buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pageLayout->addLayout(buttons);
        pageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        controller = new UwbConfigPageController({channel, prf, dataRate, preamble, tagId, read, save, window->statusBar()},
                                                 window.get());
        controller->setLogFilePath(logDir.filePath(QStringLiteral("NAVRIX_uwb_config.log")));
        controller->setModuleSource([this] { return module.get(); });
        controller->setMessageBoxPresenter(
            [this](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
                boxes.append({icon, title, text, parent});
            });
        controller->setupPage();
    }

    const uwb::config::ConfigForm &form() const { return controller->configForm(); }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Searches the whole tree under the window, so it also reaches widgets added by the
    // controller. An unknown name or a wrong T gives nullptr, which callers dereference unchecked.
    template <typename T>
    T *child(const QString &name) const { return window->findChild<T *>(name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(QLatin1String(name)); }
};

} // namespace configtest
