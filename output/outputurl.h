#pragma once

// Where an output sends samples, as the user writes it:
//   mqtt://[user@]host[:port]/PREFIX[?version=5]   (port 1883; MQTT 3.1.1 unless version=5)
//   mqtts://[user@]host[:port]/PREFIX[?version=5]  (port 8883; TLS, the server verified)
//   udp://host:port
// A password never belongs in the text: it comes from the environment or the window.

#include <QString>
#include <QtGlobal>

namespace uwb {

struct OutputTarget
{
    enum Kind { Mqtt, Udp };
    Kind kind = Mqtt;
    bool tls = false;
    QString host;
    quint16 port = 0;
    QString user;
    QString prefix;      // topic prefix without surrounding slashes; may be empty
    int mqttVersion = 4; // 4: MQTT 3.1.1, 5: MQTT 5
};

// Fills `target` and returns true, or returns false with the reason in `error`.
bool parseOutputUrl(const QString &url, OutputTarget *target, QString *error);

// The topics of one module: "PREFIX/0x00A1/ranging" and ".../status".
QString rangingTopic(const OutputTarget &target, const QString &module);
QString statusTopic(const OutputTarget &target, const QString &module);

} // namespace uwb
