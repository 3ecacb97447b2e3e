#pragma once

// What an output is doing, for the window's list and the command line's progress line.

#include <QString>
#include <QtGlobal>

namespace uwb {

struct OutputSettings
{
    QString url;          // see outputurl.h
    int qos = 0;          // MQTT: 0 or 1
    QString caFile;       // mqtts: PEM file of the CAs to trust instead of the system's
    QString password;     // MQTT: never logged, shown or stored by this library
    int queueCapacity = 10000;
};

struct OutputState
{
    enum Link : quint8 {
        Starting,     // the first attempt has no outcome yet
        Connected,    // MQTT: the broker accepted us; UDP: the host is resolved
        Reconnecting, // lost or refused: trying again after a pause
        Stopped,
    };
    Link link = Starting;
    bool reached = false;   // connected at least once
    quint64 sent = 0;       // MQTT: written (QoS 0) or acknowledged (QoS 1); UDP: datagrams sent
    quint64 dropped = 0;    // given up: the oldest of a full queue, or lost with a connection
    int queued = 0;
    QString message;        // why it is not connected (empty when it is)
};

// "connected", "reconnecting", ...
QLatin1String linkText(OutputState::Link link);
// "connected sent=12 dropped=0" (with ": message" after a failure).
QString outputStateText(const OutputState &state);

} // namespace uwb
