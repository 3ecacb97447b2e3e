#pragma once

// The keys of the configuration map, spelled once. The map travels between the serial page,
// the configuration page, its files and the simulator; each of them names keys through these.

#include <QLatin1String>

namespace uwb::key {

constexpr QLatin1String firmwareVersion{"firmwareVersion"};
constexpr QLatin1String buildDateText{"buildDateText"};
constexpr QLatin1String flashConfigEnable{"flashConfigEnable"};
constexpr QLatin1String deviceType{"deviceType"};
constexpr QLatin1String initMacAddr{"initMacAddr"};
constexpr QLatin1String respMacAddr{"respMacAddr"};
constexpr QLatin1String maxRespNumber{"maxRespNumber"};
constexpr QLatin1String targets{"targets"};
constexpr QLatin1String rxAntDelay{"rxAntDelay"};
constexpr QLatin1String txAntDelay{"txAntDelay"};
constexpr QLatin1String rangingTimeInterval{"rangingTimeInterval"};
constexpr QLatin1String retryBackoffMaxMs{"retryBackoffMaxMs"};
constexpr QLatin1String dstwrRespTimeDelay{"dstwrRespTimeDelay"};
constexpr QLatin1String rxAntIdA{"rxAntIdA"};
constexpr QLatin1String rxAntIdB{"rxAntIdB"};
constexpr QLatin1String rxAntIdC{"rxAntIdC"};
constexpr QLatin1String rxAntIdD{"rxAntIdD"};
constexpr QLatin1String rxAntId{"rxAntId"};
constexpr QLatin1String switchAnt0Io{"switchAnt0Io"};
constexpr QLatin1String switchAnt0Polarity{"switchAnt0Polarity"};
constexpr QLatin1String uartProtocolVersion{"uartProtocolVersion"};
constexpr QLatin1String txPower{"txPower"};
constexpr QLatin1String nChannel{"nChannel"};
constexpr QLatin1String nPreambleIndex{"nPreambleIndex"};
constexpr QLatin1String nPreambleLen{"nPreambleLen"};
constexpr QLatin1String nSfdType{"nSfdType"};
constexpr QLatin1String dataRate{"dataRate"};
constexpr QLatin1String nStsMode{"nStsMode"};
constexpr QLatin1String stsSegmentNbr{"stsSegmentNbr"};
constexpr QLatin1String stsSegmentLen{"stsSegmentLen"};
constexpr QLatin1String nStsKeyHex{"nStsKeyHex"};
constexpr QLatin1String nStsIvHex{"nStsIvHex"};
constexpr QLatin1String nRfGainOffset{"nRfGainOffset"};
constexpr QLatin1String n38p4TuneC0{"n38p4TuneC0"};
constexpr QLatin1String n38p4TuneCoarse{"n38p4TuneCoarse"};
constexpr QLatin1String antDelayVersion{"antDelayVersion"};
constexpr QLatin1String rssiLutLna{"rssiLutLna"};
constexpr QLatin1String rssiLutReserved{"rssiLutReserved"};
constexpr QLatin1String rssiLutMixer{"rssiLutMixer"};
constexpr QLatin1String rssiLutS1{"rssiLutS1"};
constexpr QLatin1String rssiLutS2{"rssiLutS2"};
constexpr QLatin1String rssiLutS3{"rssiLutS3"};
constexpr QLatin1String nAoaLutEntryCnt{"nAoaLutEntryCnt"};
constexpr QLatin1String filterCoeffX1000{"filterCoeffX1000"};
constexpr QLatin1String aoaLut{"aoaLut"};
constexpr QLatin1String nEleLutEntryCnt{"nEleLutEntryCnt"};
constexpr QLatin1String eleLut{"eleLut"};
constexpr QLatin1String euiHex{"euiHex"};

// Keys of the element maps of targets, aoaLut and eleLut.
namespace entry {
constexpr QLatin1String mac{"mac"};
constexpr QLatin1String preambleIndex{"preambleIndex"};
constexpr QLatin1String reserved{"reserved"};
constexpr QLatin1String angle{"angle"};
constexpr QLatin1String deltaPhase{"deltaPhase"};
constexpr QLatin1String angleX100{"angleX100"};
} // namespace entry

// Keys only the response encoders read (the simulator's stored configuration): the raw build
// time bytes and the target count, which the map does not carry.
namespace encodeOnly {
constexpr QLatin1String buildTime{"buildTime"};
constexpr QLatin1String targetCount{"targetCount"};
} // namespace encodeOnly

} // namespace uwb::key
