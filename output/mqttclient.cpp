#include "output/mqttclient.h"

#include "output/outputstate.h"

#include <mosquitto.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace uwb {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kConnectTimeoutMs = 10000;
// Samples handed to the library and not yet confirmed: enough to keep a local broker busy,
// few enough that the output's own queue (not the library's) holds what waits.
constexpr int kWindowQos0 = 200;
constexpr int kWindowQos1 = 100;
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray clientId()
{
    static QAtomicInt counter;
    return QByteArray("kavrelo-") + QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0')
           + '-' + QByteArray::number(counter.fetchAndAddRelaxed(1));
}

bool refusedForCredentials(int version, int rc)
{
    return version == 5 ? (rc == 134 || rc == 135) : (rc == 4 || rc == 5);
}

// Takes `mid` out of `ids`; false when it was not there.
bool takeId(std::vector<int> &ids, int mid)
{
    const auto it = std::find(ids.begin(), ids.end(), mid);
    if (it == ids.end())
        return false;
    *it = ids.back();
    ids.pop_back();
    return true;
}

} // namespace

MqttClient::MqttClient(const OutputTarget &target, const OutputSettings &settings, const QString &module)
    : m_target(target)
    , m_module(module)
    , m_topic(rangingTopic(target, module).toUtf8())
    , m_qos(settings.qos)
{
    initLibrary();
    m_inFlight.reserve(size_t(kWindowQos0));
    m_mosq = mosquitto_new(clientId().constData(), true, this);
    if (!m_mosq) {
        m_failure = QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION,
                         target.mqttVersion == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // As many unacknowledged as the window (a broker may ask for fewer).
    mosquitto_int_option(m_mosq, MOSQ_OPT_SEND_MAXIMUM, kWindowQos1);
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    if (!target.user.isEmpty()) {
        const QByteArray user = target.user.toUtf8();
        const QByteArray password = settings.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    if (target.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (!settings.caFile.isEmpty()) {
            rc = mosquitto_tls_set(m_mosq, settings.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
        } else {
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        // The server's certificate and name are always checked: no plain fallback, no "insecure".
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(m_mosq, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_failure = settings.caFile.isEmpty()
                            ? QStringLiteral("TLS set-up failed: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)))
                            : QStringLiteral("cannot use the CA file %1: %2")
                                  .arg(settings.caFile, QString::fromUtf8(mosquitto_strerror(rc)));
            return;
        }
    }
    if (!module.isEmpty()) {
        const QByteArray status = statusTopic(target, module).toUtf8();
        mosquitto_will_set(m_mosq, status.constData(), int(sizeof kOffline - 1), kOffline, 1, true);
    }
    m_setupOk = true;
}

MqttClient::~MqttClient()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttClient::hasSocket() const
{
    return m_setupOk && (m_phase == Phase::Connecting || m_phase == Phase::Connected) && mosquitto_socket(m_mosq) >= 0;
}

void MqttClient::connectNow()
{
    m_lastLogError.clear();
    m_refusal.clear();
    m_statusOut = false;
    // The library's words are wanted while connecting (a TLS failure); once connected they are
    // not, and with a listener set it would format a line for every packet.
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    errno = 0;
    const QByteArray host = m_target.host.toUtf8();
    // Not blocking: the name is looked up here, the connection completes in service().
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_target.port, kKeepAliveSeconds);
    const int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc, savedErrno));
        return;
    }
    m_phase = Phase::Connecting;
    m_deadline = QDeadlineTimer(kConnectTimeoutMs);
}

void MqttClient::service(int waitMs)
{
    if (!m_setupOk)
        return;
    switch (m_phase) {
    case Phase::Idle:
        connectNow();
        return;
    case Phase::Waiting:
        if (m_deadline.hasExpired())
            connectNow();
        return;
    case Phase::Connecting:
    case Phase::Connected:
        break;
    }
    errno = 0;
    const int rc = mosquitto_loop(m_mosq, waitMs, 1);
    const int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc, savedErrno));
        return;
    }
    if (m_phase == Phase::Connecting && m_deadline.hasExpired())
        fail(QStringLiteral("no answer from %1:%2 within %3 s").arg(m_target.host).arg(m_target.port).arg(kConnectTimeoutMs / 1000));
}

void MqttClient::fail(const QString &reason)
{
    if (m_qos == 0) {
        // Written samples need no answer; those still in the library's buffer are gone with it.
        m_lost += m_inFlight.size();
        m_inFlight.clear();
    }
    // QoS 1 samples stay with the library, which sends them again on the next connection.
    m_failure = reason;
    m_phase = Phase::Waiting;
    m_deadline = QDeadlineTimer(m_backoff.next());
}

QString MqttClient::errorText(int rc, int savedErrno) const
{
    const QString where = QStringLiteral("%1:%2").arg(m_target.host).arg(m_target.port);
    if (!m_refusal.isEmpty())
        return m_refusal;
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("cannot connect to %1: %2")
            .arg(where, QString::fromLocal8Bit(std::strerror(savedErrno ? savedErrno : ECONNRESET)));
    case MOSQ_ERR_EAI:
        return QStringLiteral("host %1 not found").arg(m_target.host);
    case MOSQ_ERR_TLS:
        if (m_lastLogError.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral("TLS: the certificate of %1 is not trusted or not issued for %2").arg(where, m_target.host);
        return QStringLiteral("TLS with %1 failed%2")
            .arg(where, m_lastLogError.isEmpty() ? QString() : QStringLiteral(": ") + m_lastLogError);
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_KEEPALIVE:
        if (m_phase == Phase::Connecting && !m_target.tls)
            return QStringLiteral("%1 closed the connection before answering (a TLS listener wants mqtts://)").arg(where);
        return QStringLiteral("connection to %1 lost").arg(where);
    default:
        return QStringLiteral("%1: %2").arg(where, QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

bool MqttClient::canPublish() const
{
    return m_phase == Phase::Connected && int(m_inFlight.size()) < (m_qos == 0 ? kWindowQos0 : kWindowQos1);
}

bool MqttClient::publishSample(const QByteArray &json)
{
    int mid = 0;
    m_publishing = true;
    const int rc = mosquitto_publish(m_mosq, &mid, m_topic.constData(), int(json.size()), json.constData(), m_qos, false);
    m_publishing = false;
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // QoS 0 may be written (and confirmed) before mosquitto_publish returns.
    if (takeId(m_confirmedDuringPublish, mid))
        ++m_confirmed;
    else
        m_inFlight.push_back(mid);
    return true;
}

void MqttClient::holdWrites()
{
    const int fd = m_phase == Phase::Connected ? mosquitto_socket(m_mosq) : -1;
    const int on = 1;
    m_held = fd >= 0 && ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
}

void MqttClient::releaseWrites()
{
    if (!m_held)
        return;
    m_held = false;
    // The socket may be gone with a failed publish: then there is nothing to send anyway.
    const int fd = mosquitto_socket(m_mosq);
    const int off = 0;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
}

void MqttClient::signOff(int ms)
{
    if (m_phase != Phase::Connected)
        return;
    QElapsedTimer clock;
    clock.start();
    if (!m_module.isEmpty()) {
        const QByteArray status = statusTopic(m_target, m_module).toUtf8();
        m_statusOut = false;
        if (mosquitto_publish(m_mosq, &m_statusMid, status.constData(), int(sizeof kOffline - 1), kOffline, 1, true)
            == MOSQ_ERR_SUCCESS) {
            while (!m_statusOut && m_phase == Phase::Connected && clock.elapsed() < ms)
                service(10);
        }
    }
    if (m_phase == Phase::Connected) {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop(m_mosq, 0, 1);
    }
    m_phase = Phase::Idle;
}

quint64 MqttClient::takeConfirmed()
{
    const quint64 n = m_confirmed;
    m_confirmed = 0;
    return n;
}

quint64 MqttClient::takeLost()
{
    const quint64 n = m_lost;
    m_lost = 0;
    return n;
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *c = static_cast<MqttClient *>(self);
    if (rc != 0) {
        const QString answer = QString::fromUtf8(c->m_target.mqttVersion == 5 ? mosquitto_reason_string(rc)
                                                                              : mosquitto_connack_string(rc));
        c->m_refusal = QStringLiteral("the broker at %1:%2 refused the connection: %3")
                           .arg(c->m_target.host)
                           .arg(c->m_target.port)
                           .arg(answer);
        if (refusedForCredentials(c->m_target.mqttVersion, rc))
            c->m_refusal += c->m_target.user.isEmpty()
                                ? QStringLiteral(" (it wants a user name in the URL and a password)")
                                : QStringLiteral(" (check the user name and the password)");
        return;
    }
    c->m_phase = Phase::Connected;
    mosquitto_log_callback_set(c->m_mosq, nullptr);
    c->m_failure.clear();
    c->m_backoff.reset();
    if (!c->m_module.isEmpty()) {
        const QByteArray status = statusTopic(c->m_target, c->m_module).toUtf8();
        mosquitto_publish(c->m_mosq, &c->m_statusMid, status.constData(), int(sizeof kOnline - 1), kOnline, 1, true);
    }
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    auto *c = static_cast<MqttClient *>(self);
    if (mid == c->m_statusMid) {
        c->m_statusOut = true;
        return;
    }
    if (takeId(c->m_inFlight, mid))
        ++c->m_confirmed;
    else if (c->m_publishing)
        c->m_confirmedDuringPublish.push_back(mid);
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttClient *>(self)->m_lastLogError = QString::fromUtf8(text);
}

} // namespace uwb
