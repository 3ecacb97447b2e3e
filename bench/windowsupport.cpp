#include "windowsupport.h"

#include "serial/serialconfigpagecontroller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>

#include <cstdio>

namespace bench {

SerialPage::SerialPage(QWidget *window)
    : m_controller(window->findChild<SerialConfigPageController *>())
    , m_port(window->findChild<QComboBox *>(QStringLiteral("comboBoxPortName")))
    , m_baud(window->findChild<QComboBox *>(QStringLiteral("comboBoxBaudRate")))
    , m_open(window->findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort")))
    , m_modules(window->findChild<QTableWidget *>(QStringLiteral("tableWidgetModules")))
    , m_tabs(window->findChild<QTabWidget *>(QStringLiteral("tabWidget")))
{
}

bool SerialPage::found() const
{
    return m_controller && m_port && m_baud && m_open && m_tabs;
}

bool SerialPage::isOpen(const QString &port) const
{
    if (!m_controller->isPortOpen())
        return false;
    if (port == m_first)
        return true;
    for (int r = 0; m_modules && r < m_modules->rowCount(); ++r) {
        if (m_modules->item(r, 0) && m_modules->item(r, 0)->text() == port)
            return true;
    }
    return false;
}

bool SerialPage::open(const QString &port)
{
    if (m_first.isEmpty())
        m_first = port;
    m_baud->setCurrentText(QStringLiteral("921600"));
    m_port->setEditText(port);
    m_open->click();
    // The open runs on the link's thread.
    QElapsedTimer opening;
    opening.start();
    while (!isOpen(port) && opening.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!isOpen(port)) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(port));
        return false;
    }
    return true;
}

} // namespace bench
