#include "output/mqttoutput.h"

#include "output/mqttclient.h"

#include <map>

namespace uwb {
namespace {
constexpr int kBatch = 256;
// The thread wakes every tick, sends what came meanwhile and takes the broker's answers: a few
// hundred wake-ups a second whatever the rate, instead of one per sample or acknowledgement.
constexpr int kTickMs = 20;
constexpr int kIdleWaitMs = 50;    // while no connection is up
constexpr int kSignOffMs = 1000;

constexpr int kProbe = -1; // the key of the connection that only tries the broker

// The connections of one output: one per module (keyed by its MAC), and the one that only tries
// the broker until a module's connection is up.
class Connections
{
public:
    Connections(const OutputTarget &target, const OutputSettings &settings)
        : m_target(target)
        , m_settings(settings)
    {
        m_clients.emplace(kProbe, std::make_unique<MqttClient>(target, settings, QString()));
    }

    MqttClient &forModule(quint16 mac)
    {
        if (m_last && m_lastMac == mac)
            return *m_last;
        auto it = m_clients.find(mac);
        if (it == m_clients.end())
            it = m_clients.emplace(mac, std::make_unique<MqttClient>(m_target, m_settings, moduleText(mac))).first;
        m_lastMac = mac;
        m_last = it->second.get();
        return *m_last;
    }

    void holdWrites()
    {
        for (auto &c : m_clients)
            c.second->holdWrites();
    }

    void releaseWrites()
    {
        for (auto &c : m_clients)
            c.second->releaseWrites();
    }

    void service()
    {
        for (auto &c : m_clients)
            c.second->service(0);
        // The probe has done its work once a module's own connection is up.
        auto probe = m_clients.find(kProbe);
        if (probe != m_clients.end() && m_clients.size() > 1) {
            for (const auto &c : m_clients) {
                if (c.first != kProbe && c.second->phase() == MqttClient::Phase::Connected) {
                    probe->second->signOff(0);
                    m_clients.erase(probe);
                    break;
                }
            }
        }
    }

    bool anySocket() const
    {
        for (const auto &c : m_clients) {
            if (c.second->hasSocket())
                return true;
        }
        return false;
    }

    bool nothingInFlight() const
    {
        for (const auto &c : m_clients) {
            if (!c.second->nothingInFlight())
                return false;
        }
        return true;
    }

    // The worst of the connections: any down is the output down, with its reason.
    OutputState::Link link(QString *message) const
    {
        OutputState::Link link = OutputState::Connected;
        for (const auto &c : m_clients) {
            switch (c.second->phase()) {
            case MqttClient::Phase::Connected:
                break;
            case MqttClient::Phase::Idle:
            case MqttClient::Phase::Connecting:
                if (c.second->failure().isEmpty()) {
                    if (link == OutputState::Connected)
                        link = OutputState::Starting;
                    break;
                }
                Q_FALLTHROUGH();
            case MqttClient::Phase::Waiting:
                link = OutputState::Reconnecting;
                *message = c.second->failure();
                break;
            }
        }
        return link;
    }

    void takeFigures(quint64 *confirmed, quint64 *lost)
    {
        for (auto &c : m_clients) {
            *confirmed += c.second->takeConfirmed();
            *lost += c.second->takeLost();
        }
    }

    void signOff()
    {
        for (auto &c : m_clients)
            c.second->signOff(kSignOffMs);
    }

private:
    const OutputTarget &m_target;
    const OutputSettings &m_settings;
    std::map<int, std::unique_ptr<MqttClient>> m_clients;
    // Samples come in runs from one module: the last one's connection without a look-up.
    quint16 m_lastMac = 0;
    MqttClient *m_last = nullptr;
};

} // namespace

MqttOutput::MqttOutput(const OutputSettings &settings, const OutputTarget &target)
    : SampleOutput(settings, target)
{
}

MqttOutput::~MqttOutput()
{
    stop(0);
}

void MqttOutput::work()
{
    Connections connections(target(), settings());
    std::vector<SampleQueue::Entry> batch;
    batch.reserve(kBatch);
    QByteArray json;
    json.reserve(1024);
    while (!finished(connections.nothingInFlight())) {
        connections.service();

        queue().peek(batch, kBatch);
        quint64 done = 0;
        if (!batch.empty()) {
            connections.holdWrites();
            for (const SampleQueue::Entry &e : batch) {
                MqttClient &client = connections.forModule(e.sample.sample.myMac);
                // In arrival order: a module whose connection is not ready holds the rest back.
                if (!client.canPublish())
                    break;
                json.resize(0);
                appendSampleObject(json, e.sample);
                if (!client.publishSample(json))
                    break;
                done = e.sequence;
            }
            connections.releaseWrites();
        }
        if (done)
            queue().popThrough(done);

        quint64 confirmed = 0;
        quint64 lost = 0;
        connections.takeFigures(&confirmed, &lost);
        if (confirmed)
            addSent(confirmed);
        if (lost)
            addLost(lost);
        QString message;
        const OutputState::Link link = connections.link(&message);
        setLink(link, message);
        if (stopping() && link != OutputState::Connected)
            break; // nothing more can go out: what is left stays counted as queued
        // With no network the next attempt is a timer away.
        queue().pause(connections.anySocket() ? kTickMs : kIdleWaitMs);
    }
    connections.signOff();
}

} // namespace uwb
