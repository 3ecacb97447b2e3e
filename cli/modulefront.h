#pragma once

// The module for the command line: a uwb::ModuleClient (its link on a thread of its own) whose
// sequences this thread waits for on a local event loop. The time-outs are the client's; every
// wait ends with its sequence. The link's samples go to a sample hub of the front's own, as the
// window's go to the window's, and leave here as a signal with the link's receive time.

#include "link/moduleclient.h"
#include "link/rangingsample.h"
#include "link/samplehub.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace uwb::cli {

class ModuleFront : public QObject
{
    Q_OBJECT

public:
    using Outcome = ModuleClient::Outcome;

    explicit ModuleFront(QObject *parent = nullptr);
    ~ModuleFront() override;

    // Opens the port 8N1 without flow control; the error says why, with the permission hint.
    bool open(const QString &portName, int baud, QString *error);

    // GET_CONFIG, paired within the read time-out, then the elevation table within another.
    ModuleClient::ReadResult readConfig();
    // The full apply of `wanted`; `answered` gets each packet's answer in packet order. The
    // outcome of the whole, with its message.
    Outcome applyConfig(const QVariantMap &wanted, const std::function<void(const ModuleClient::PacketAnswer &)> &answered,
                        QString *message);

    ModuleClient &client() { return m_client; }
    // Where the samples go; further subscribers (outputs) may join it before the run.
    SampleHub &hub() { return m_hub; }

signals:
    void rangingSample(const uwb::RangingSample &sample, qint64 receivedMs);
    // The port failed while open (unplugged): no more bytes will come.
    void portLost(const QString &reason);

private:
    void take();

    SampleHub m_hub; // outlives the client's link, which feeds it
    ModuleClient m_client;
    std::vector<LinkEvent> m_events;
};

} // namespace uwb::cli
