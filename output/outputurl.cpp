#include "output/outputurl.h"

#include <QUrl>
#include <QUrlQuery>

namespace uwb {
namespace {

constexpr quint16 kMqttPort = 1883;
constexpr quint16 kMqttsPort = 8883;

QString topicUnder(const OutputTarget &target, const QString &module, QLatin1String leaf)
{
    QString topic = target.prefix;
    if (!topic.isEmpty())
        topic += QLatin1Char('/');
    return topic + module + QLatin1Char('/') + leaf;
}

} // namespace

bool parseOutputUrl(const QString &text, OutputTarget *target, QString *error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A refusal repeats the URL without a password someone put in it.
    const QString shown = url.isValid() ? url.toString(QUrl::RemovePassword) : text;
    const auto fail = [error, &shown](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(shown, why);
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("not a URL of the form mqtt://host/PREFIX, mqtts://host/PREFIX or udp://host:port"));
    if (!url.password().isEmpty())
        return fail(QStringLiteral("a password does not belong in the URL; set KAVRELO_MQTT_PASSWORD instead"));
    OutputTarget t;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mqtt") || scheme == QLatin1String("mqtts")) {
        t.kind = OutputTarget::Mqtt;
        t.tls = scheme == QLatin1String("mqtts");
        t.port = quint16(url.port(t.tls ? kMqttsPort : kMqttPort));
        t.user = url.userName();
        QString path = url.path();
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        // A '#' starts the URL's fragment.
        if (path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')) || url.hasFragment())
            return fail(QStringLiteral("the topic prefix may not hold + or #"));
        t.prefix = path;
        const QUrlQuery query(url);
        for (const auto &item : query.queryItems()) {
            if (item.first != QLatin1String("version"))
                return fail(QStringLiteral("unknown parameter %1").arg(item.first));
            if (item.second == QLatin1String("5"))
                t.mqttVersion = 5;
            else if (item.second == QLatin1String("3.1.1") || item.second == QLatin1String("4"))
                t.mqttVersion = 4;
            else
                return fail(QStringLiteral("version must be 3.1.1 or 5"));
        }
    } else if (scheme == QLatin1String("udp")) {
        t.kind = OutputTarget::Udp;
        if (url.port() <= 0)
            return fail(QStringLiteral("udp needs a port: udp://host:port"));
        if (!url.userName().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery())
            return fail(QStringLiteral("udp takes a host and a port only"));
        t.port = quint16(url.port());
    } else {
        return fail(QStringLiteral("unknown scheme %1 (mqtt, mqtts or udp)").arg(url.scheme()));
    }
    if (t.port == 0)
        return fail(QStringLiteral("port 0"));
    t.host = url.host();
    *target = t;
    return true;
}

QString rangingTopic(const OutputTarget &target, const QString &module)
{
    return topicUnder(target, module, QLatin1String("ranging"));
}

QString statusTopic(const OutputTarget &target, const QString &module)
{
    return topicUnder(target, module, QLatin1String("status"));
}

} // namespace uwb
