#pragma once

// One libmosquitto connection driven from the output's thread: connect, loop, publish within a
// window, and on any failure a clear reason and a new attempt after a growing pause.

#include "output/backoff.h"
#include "output/outputurl.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <vector>

struct mosquitto;

namespace uwb {

struct OutputSettings;

class MqttClient
{
public:
    enum class Phase { Idle, Connecting, Connected, Waiting };

    // `module` empty: the connection that only tries the broker (no will, no status).
    MqttClient(const OutputTarget &target, const OutputSettings &settings, const QString &module);
    ~MqttClient();
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    // Connects when due, runs the network for up to `waitMs`, notices time-outs.
    void service(int waitMs);
    bool hasSocket() const;

    bool canPublish() const;
    // Publishes one sample object; false when the library refused it (the connection is failing).
    bool publishSample(const QByteArray &json);
    // Between these the socket holds what is published, and sends it as one segment when
    // released: a batch costs the network one send (and the broker one receive), not one per sample.
    void holdWrites();
    void releaseWrites();
    // Signs off: "offline" retained, then a clean disconnect once it is out (up to `ms`).
    void signOff(int ms);

    Phase phase() const { return m_phase; }
    const QString &module() const { return m_module; }
    const QString &failure() const { return m_failure; }
    bool nothingInFlight() const { return m_inFlight.empty(); }
    // Samples confirmed (QoS 0: written; QoS 1: acknowledged) and lost since the last call.
    quint64 takeConfirmed();
    quint64 takeLost();

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void connectNow();
    void fail(const QString &reason);
    QString errorText(int rc, int savedErrno) const;

    const OutputTarget m_target;
    const QString m_module;
    const QByteArray m_topic;
    const int m_qos;
    mosquitto *m_mosq = nullptr;
    bool m_setupOk = false;
    Phase m_phase = Phase::Idle;
    bool m_everTried = false;
    Backoff m_backoff;
    QDeadlineTimer m_deadline;   // Connecting: give up; Waiting: try again
    QString m_failure;
    QString m_lastLogError;      // the library's own words about the last failure (TLS)
    QString m_refusal;           // the broker's answer to CONNECT, when it refused
    // Message ids of samples not yet confirmed: at most a window's worth, so a plain list (and no
    // allocation per sample).
    std::vector<int> m_inFlight;
    std::vector<int> m_confirmedDuringPublish;
    bool m_held = false;
    bool m_publishing = false;
    int m_statusMid = -1;
    bool m_statusOut = false;
    quint64 m_confirmed = 0;
    quint64 m_lost = 0;
};

} // namespace uwb
