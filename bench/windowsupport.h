#pragma once

// The real main window as the end-to-end harnesses drive it.

#include <QString>

class QComboBox;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QWidget;
class SerialConfigPageController;

namespace bench {

// The serial page of a main window, opened as a user opens ports.
class SerialPage
{
public:
    explicit SerialPage(QWidget *window);
    // Every widget the harnesses use is there.
    bool found() const;
    // Opens `port` at 921 600 baud with the page's open button: the page's own module when none
    // is open yet, else one more in its list of modules. False (with a message on standard error)
    // when it is not open, or not listed, within 5 s.
    bool open(const QString &port);

    SerialConfigPageController *controller() const { return m_controller; }
    QTabWidget *tabs() const { return m_tabs; }

private:
    bool isOpen(const QString &port) const;

    SerialConfigPageController *m_controller = nullptr;
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    QPushButton *m_open = nullptr;
    QTableWidget *m_modules = nullptr;
    QTabWidget *m_tabs = nullptr;
    QString m_first;
};

} // namespace bench
