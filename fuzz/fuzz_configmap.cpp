// buildConfigMap and mergeElevationLut on arbitrary responses: the input is cut into a basic,
// an extended and an elevation frame.
#include "link/configmap.h"

#include <QVariantMap>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 2000)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const int a = static_cast<quint8>(all.at(0)) * 2;
    const int b = static_cast<quint8>(all.at(1)) * 2;
    const QByteArray rest = all.mid(2);
    const QByteArray basic = rest.left(a);
    const QByteArray ext = rest.mid(a, b);
    const QByteArray ele = rest.mid(a + b);
    QVariantMap map = uwb::buildConfigMap(basic, ext);
    const QVariantMap before = map;
    if (!uwb::mergeElevationLut(ele, map) && map != before)
        __builtin_trap(); // a rejected table must leave the map untouched
    uwb::validateConfigResponse(basic, 0x82, 148);
    uwb::validateConfigResponse(ext, 0x84, 244);
    return 0;
}
