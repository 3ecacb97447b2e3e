#pragma once

// The module for the command line: a uwb::ModuleClient (its link on a thread of its own) whose
// sequences this thread waits for on a local event loop. The time-outs are the client's; every
// wait ends with its sequence. The link's samples go to a sample hub, as the window's go to the
// window's (the front's own, or one several fronts share, which must outlive them), and leave
// here as a signal with the link's receive time.

#include "link/moduleclient.h"
#include "link/rangingsample.h"
#include "link/samplehub.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace uwb::cli {

class ModuleFront : public QObject
{
    Q_OBJECT

public:
    using Outcome = ModuleClient::Outcome;

    explicit ModuleFront(SampleHub *hub = nullptr, QObject *parent = nullptr);
    ~ModuleFront() override;

    // Opens the port 8N1 without flow control; the error says why, with the permission hint.
    bool open(const QString &portName, int baud, QString *error);

    // GET_CONFIG, paired within the read time-out, then the elevation table within another.
    ModuleClient::ReadResult readConfig();
    // The full apply of `wanted`; `answered` gets each packet's answer in packet order. The
    // outcome of the whole, with its message.
    Outcome applyConfig(const QVariantMap &wanted, const std::function<void(const ModuleClient::PacketAnswer &)> &answered,
                        QString *message);

    // The link stops feeding the hub, and every sample it fed is handed on now: the end of a run
    // whose subscribers must all have had the same samples.
    void stopSamples();

    ModuleClient &client() { return m_client; }
    // Where the samples go, as module(); further subscribers (outputs) may join it.
    SampleHub &hub() { return *m_hub; }
    quint16 module() const { return m_module; }

signals:
    void rangingSample(const uwb::RangingSample &sample, qint64 receivedMs);
    // The port failed while open (unplugged): no more bytes will come.
    void portLost(const QString &reason);

private:
    void take();

    std::unique_ptr<SampleHub> m_ownHub; // outlives the client's link, which feeds it
    SampleHub *m_hub;
    quint16 m_module = 0;
    ModuleClient m_client;
    std::vector<LinkEvent> m_events;
};

} // namespace uwb::cli
