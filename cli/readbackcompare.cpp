/*
 * Compares field by field, with the role taken from the wanted map and not from the module's
 * answer.
 */
#include "cli/readbackcompare.h"

#include "link/configkeys.h"
#include "link/configschema.h"

namespace uwb::cli {
namespace {

// With deviceType 1, OwnMacInit keys can count and OwnMacResp keys cannot; 0 and -1 turn that
// round, while BaseUnlessResponder accepts 0 alone.
bool writtenFor(const ConfigKeyDef &k, qint64 deviceType)
{
    bool written = false;
    for (const ConfigWrite &w : k.writes)
        written = written || w.command != 0;
    if (!written)
        return false;
    switch (k.rule) {
    case WriteRule::Plain: return true;
    case WriteRule::OwnMacInit: return deviceType == 1;
    case WriteRule::OwnMacResp: return deviceType != 1;
    case WriteRule::BaseUnlessResponder: return deviceType == 0;
    case WriteRule::ReadBackOnly: return false;
    }
    return false;
}

} // namespace

QStringList differingWrittenKeys(const QVariantMap &wanted, const QVariantMap &readBack)
{
    const qint64 deviceType = configInteger(wanted, key::deviceType);
    QStringList differing;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const ConfigKeyDef *k = configKeyDef(QLatin1String(it.key().toLatin1()));
        // A key absent from readBack yields an invalid QVariant, which differs from a set value,
        // so the key is listed.
        if (k && writtenFor(*k, deviceType) && readBack.value(it.key()) != it.value())
            differing.append(it.key());
    }
    return differing;
}

} // namespace uwb::cli
