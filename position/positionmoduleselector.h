#pragma once

// The position page's module selector: the peers of every open module, or of one. It is hidden
// while fewer than two modules are open (and then always shows every module), so one module
// shows the page as it always was.

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QWidget;

class PositionModuleSelector : public QObject
{
    Q_OBJECT

public:
    struct Module {
        quint16 id = 0; // the sample hub's module id
        QString name;   // what the list shows: its port
    };
    // The choice of every module.
    static constexpr quint16 kAllModules = 0;

    explicit PositionModuleSelector(QObject *parent = nullptr);
    ~PositionModuleSelector() override;

    // The label and the box (named comboBoxPositionModule), for the page's layout (which then
    // owns it).
    QWidget *widget() const { return m_widget.data(); }

    // The open modules, in the window's order. A chosen module that is no longer open gives way
    // to every module.
    void setModules(const QVector<Module> &modules);
    int moduleCount() const { return int(m_modules.size()); }
    // The chosen module's id, or kAllModules.
    quint16 selected() const { return m_selected; }
    // Held while the page replays a recording.
    void setEnabled(bool enabled);

signals:
    void selectionChanged(quint16 module);

private:
    void build();
    void onIndexChanged(int index);

    QPointer<QWidget> m_widget;
    QPointer<QComboBox> m_box; // built with the second module
    bool m_enabled = true;
    QVector<Module> m_modules;
    quint16 m_selected = kAllModules;
};
