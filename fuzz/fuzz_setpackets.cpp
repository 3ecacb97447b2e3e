// The SET packet builder on arbitrary override maps: a JSON object decoded from the input is laid
// over a fixed base; every packet must come out with its fixed size and a good CRC.
#include "link/frame.h"
#include "link/setpackets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (!doc.isObject())
        return 0;
    const QVariantMap override = doc.object().toVariantMap();
    QVariantMap base;
    base.insert(QStringLiteral("deviceType"), 1);
    base.insert(QStringLiteral("nPreambleIndex"), 10);
    const QVariantMap merged = uwb::mergeConfig(base, override);
    const QVector<uwb::SetPacket> packets = uwb::buildSetPackets(base, merged);
    static const int sizes[9] = {12, 72, 24, 180, 180, 40, 12, 12, 14};
    if (packets.size() != 9)
        __builtin_trap();
    for (int i = 0; i < packets.size(); ++i) {
        if (packets.at(i).bytes.size() != sizes[i] || !uwb::frameCrcOk(packets.at(i).bytes))
            __builtin_trap();
    }
    uwb::configSummary(merged);
    return 0;
}
