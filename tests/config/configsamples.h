/*
 * Supplies a hand-written configuration map, keyed by the uwb::key names, and the matching map
 * expected back from the form. A test loads the first into the page and compares what it collects
 * with the second. Both functions return fresh values, so a test may alter its own map without
 * affecting another.
 */
#pragma once

// A configuration as the serial side publishes it (every key and value type of the map), with
// values the form can show as they are: the round-trip and packet tests start from it.

#include "link/configkeys.h"

#include <QVariantList>
#include <QVariantMap>

namespace configtest {

// Wraps plain ints as QVariants in the given order; ints({-250, 0, 250}) gives a list of three.
inline QVariantList ints(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

inline QVariantMap representableConfig(int deviceType = 0)
{
    namespace k = uwb::key;
    QVariantMap c;
    c.insert(k::firmwareVersion, QStringLiteral("2.0.1"));
    c.insert(k::buildDateText, QStringLiteral("2025/11/14"));
    c.insert(k::euiHex, QStringLiteral("70B3D5F1C2A40017"));
    c.insert(k::flashConfigEnable, 1);
    c.insert(k::deviceType, deviceType);
    c.insert(k::initMacAddr, 0x1001);
    c.insert(k::respMacAddr, 0x1001);
    c.insert(k::maxRespNumber, 1);
    QVariantList targets;
    // Fifteen entries, of which only the first three are filled: mac 0x2001 to 0x2003,
    // preambleIndex -10 to -8. Only the second has a non-zero reserved value, so a column that is
    // dropped or moved by a row shows up in a comparison.
    for (int i = 0; i < 15; ++i) {
        QVariantMap t;
        t.insert(k::entry::mac, i < 3 ? 0x2001 + i : 0);
        t.insert(k::entry::preambleIndex, i < 3 ? -10 + i : 0);
        t.insert(k::entry::reserved, i == 1 ? 7 : 0);
        targets.append(t);
    }
    c.insert(k::targets, targets);
    c.insert(k::rxAntDelay, uint(16450));
    c.insert(k::txAntDelay, uint(16436));
    c.insert(k::rangingTimeInterval, uint(20));
    c.insert(k::retryBackoffMaxMs, uint(5));
    c.insert(k::dstwrRespTimeDelay, uint(499200));
    c.insert(k::rxAntIdA, 0);
    c.insert(k::rxAntIdB, 1);
    c.insert(k::rxAntIdC, 2);
    c.insert(k::rxAntIdD, 3);
    c.insert(k::rxAntId, 0);
    c.insert(k::switchAnt0Io, 7);
    c.insert(k::switchAnt0Polarity, 1);
    c.insert(k::uartProtocolVersion, 1);
    c.insert(k::txPower, 12);
    c.insert(k::nChannel, 9);
    c.insert(k::nPreambleIndex, 10);
    c.insert(k::nPreambleLen, 6);
    c.insert(k::nSfdType, 3);
    c.insert(k::dataRate, 15);
    c.insert(k::nStsMode, 1);
    c.insert(k::stsSegmentNbr, 1);
    c.insert(k::stsSegmentLen, 2);
    c.insert(k::nStsKeyHex, QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65"));
    c.insert(k::nStsIvHex, QStringLiteral("0000000000000000A1B2C3D41F2E3D4C"));
    c.insert(k::nRfGainOffset, ints({2, -1, 0, -3}));
    c.insert(k::n38p4TuneC0, 34);
    c.insert(k::n38p4TuneCoarse, 3);
    c.insert(k::antDelayVersion, 1);
    c.insert(k::rssiLutLna, -1200);
    c.insert(k::rssiLutReserved, 0);
    c.insert(k::rssiLutMixer, ints({-600, -300, 0, 300, 600}));
    c.insert(k::rssiLutS1, ints({-250, 0, 250}));
    c.insert(k::rssiLutS2, ints({-180, 0, 180}));
    c.insert(k::rssiLutS3, ints({-90, 0, 90}));
    // Equals the number of aoa rows built by the loop below; change both together.
    c.insert(k::nAoaLutEntryCnt, 21);
    c.insert(k::filterCoeffX1000, 800);
    QVariantList aoa;
    QVariantList ele;
    for (int i = 0; i < 21; ++i) {
        QVariantMap a;
        // Angles run from -60 to 60 in steps of 6, and deltaPhase from -15000 to 13000, so no two
        // rows are alike.
        a.insert(k::entry::angle, -60 + 6 * i);
        a.insert(k::entry::reserved, 0);
        a.insert(k::entry::deltaPhase, -15000 + 1400 * i);
        aoa.append(a);
        QVariantMap e;
        // Only 13 rows carry data, matching nEleLutEntryCnt: angleX100 goes from -3000 to 3000 and
        // deltaPhase from -9000 to 9000. Rows 13 to 20 are zero padding up to the same 21 rows as
        // the aoa list.
        e.insert(k::entry::angleX100, i < 13 ? -3000 + 500 * i : 0);
        e.insert(k::entry::reserved, 0);
        e.insert(k::entry::deltaPhase, i < 13 ? -9000 + 1500 * i : 0);
        ele.append(e);
    }
    c.insert(k::aoaLut, aoa);
    c.insert(k::nEleLutEntryCnt, 13);
    c.insert(k::eleLut, ele);
    return c;
}

// The map the form collects back from representableConfig: no summary keys.
inline QVariantMap collectedFrom(const QVariantMap &config)
{
    // Works on a copy, so the caller's map keeps its summary keys; removing a key that is absent
    // does nothing.
    QVariantMap c = config;
    c.remove(uwb::key::firmwareVersion);
    c.remove(uwb::key::buildDateText);
    c.remove(uwb::key::euiHex);
    return c;
}

} // namespace configtest
