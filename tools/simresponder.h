#pragma once

// The module's side of the request protocol: GET_CONFIG, GET_EUI and GET_ELE_LUT answered from
// the stored configuration, every SET command answered with one 0x83 frame and applied.

#include "link/streamreader.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace sim {

struct ResponderSettings
{
    bool basicFirst = true;        // GET_CONFIG: 0x82 before 0x84
    QHash<quint8, quint8> refuse;  // SET command -> status sent instead of applying
    QSet<quint8> silent;           // commands never answered
};

class Responder
{
public:
    explicit Responder(const ResponderSettings &settings);

    // Bytes from the tool. Complete requests are answered in order: the answer frames (CRC
    // filled) are appended to `answers`; SET packets change `config`. One line per request
    // goes to `log` when given. Partial requests wait for their remaining bytes.
    void feed(const QByteArray &bytes, QVariantMap &config, QVector<QByteArray> &answers, QStringList *log);

    quint64 requests() const { return m_requests; }

private:
    void handle(const uwb::StreamItem &item, QVariantMap &config, QVector<QByteArray> &answers, QStringList *log);

    ResponderSettings m_settings;
    uwb::StreamReader m_reader;
    quint64 m_requests = 0;
};

} // namespace sim
