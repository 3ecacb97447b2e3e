#pragma once

// The modules open beside the serial page's own one, and the list of all of them on the page.
// Each further module is a uwb::ModuleClient of its own (its link thread, its daily log named
// after its port, its counters and reconnect) feeding the same sample hub as the page's module;
// closing or losing one leaves the others running. The list shows, per module, its port, role
// and own MAC (as its frames state them), state, frames per second and CRC errors.
//
// The page's open button asks here first (SerialConfigPageController::setOpenHandler): a port
// some module has open already is refused with a message; while the page's module is open,
// another port opens as a further module, up to kMaxModules in all.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include "link/linkevent.h"
#include "link/samplehub.h"

#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QWidget;
class SerialConfigPageController;

namespace uwb {
class ModuleClient;
struct SerialSettings;
} // namespace uwb

class SerialModuleList : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxModules = 8;

    // `logDirectory`: where the further modules' logs go (empty: as the page's program logs).
    SerialModuleList(SerialConfigPageController *page, uwb::SampleHub *hub, const QString &logDirectory,
                     QObject *parent = nullptr);
    ~SerialModuleList() override;

    // The list and its close button, for the page's layout.
    QWidget *widget() const { return m_widget.data(); }
    // The further modules follow "自动重连" as the page's module does.
    void setAutoReconnectCheckBox(QCheckBox *autoReconnect);

    // Opens `settings` as a further module; false (with the message shown) when refused.
    bool openAnother(const uwb::SerialSettings &settings);
    // Every module's port that is open or opening, the page's first.
    QStringList openPorts() const;
    // The same modules by their hub ids and ports.
    QVector<uwb::HubModule> openModules() const;
    int moduleCount() const;

signals:
    void statusMessage(const QString &text, int timeoutMs);
    // openModules() changed.
    void modulesChanged();

private:
    struct Module;
    struct Seen {
        quint16 mac = 0;
        bool responder = false;
        bool known = false;
        int frames = 0; // since the last tick
        double rate = 0;
    };

    bool takeOpenRequest(const uwb::SerialSettings &settings, bool pageOpen);
    void take(Module *module);
    void onSample(const uwb::HubSample &sample);
    void closeSelected();
    // The page shows the selected module's receive view, counters and GET/SET.
    void showSelected();
    void refresh();
    void refuse(const QString &text);

    SerialConfigPageController *m_page;
    uwb::SampleHub *m_hub;
    QString m_logDirectory;
    QPointer<QWidget> m_widget; // the page owns it once placed
    QTableWidget *m_table;
    QPushButton *m_close;
    QTimer m_tick;
    bool m_autoReconnect = false;
    std::vector<std::unique_ptr<Module>> m_modules;
    std::vector<Seen> m_seen; // by hub module id
    std::vector<uwb::LinkEvent> m_events;
    QVector<quint16> m_listedIds; // the modules of the last refresh, for modulesChanged()
};
