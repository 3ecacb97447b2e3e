#include "tools/simconfig.h"

#include "link/bytes.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/layouts.h"

#include <QtMath>

#include <algorithm>

namespace sim {
namespace {

constexpr int kTargetSlots = 15;
constexpr int kLutSlots = 21;
constexpr int kAoaEntries = 21;
constexpr int kEleEntries = 13;

// Phase difference (0.01 degree) of a half-wavelength antenna pair for an angle in degrees.
double modelPhase(double angleDeg) { return 18000.0 * qSin(qDegreesToRadians(angleDeg)); }

QVariantList intList(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

QString hexOf(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()).toUpper(); }

QVariantList defaultAoaLut()
{
    QVariantList lut;
    for (int i = 0; i < kLutSlots; ++i) {
        const int angle = -60 + 6 * i;
        QVariantMap e;
        e.insert(QStringLiteral("angle"), angle);
        e.insert(QStringLiteral("reserved"), 0);
        // A fixed offset, as a real board's calibration would show.
        e.insert(QStringLiteral("deltaPhase"), qRound(modelPhase(angle)) - 150);
        lut.append(e);
    }
    return lut;
}

QVariantList defaultEleLut()
{
    QVariantList lut;
    for (int i = 0; i < kLutSlots; ++i) {
        QVariantMap e;
        const bool used = i < kEleEntries;
        const int angleX100 = used ? -3000 + 500 * i : 0;
        e.insert(QStringLiteral("angleX100"), angleX100);
        e.insert(QStringLiteral("reserved"), 0);
        e.insert(QStringLiteral("deltaPhase"), used ? qRound(modelPhase(angleX100 / 100.0)) + 90 : 0);
        lut.append(e);
    }
    return lut;
}

// A received SET packet's fields by their names in the structure table.
class Fields
{
public:
    Fields(const uwb::StructDef &def, const QByteArray &frame) : m_def(def), m_frame(frame) {}
    int get(const QByteArray &name, int element = 0) const
    {
        return int(uwb::readField(m_frame, uwb::fieldOf(m_def, QLatin1String(name)), element));
    }
    QString hex(const char *name) const
    {
        const uwb::FieldDef &f = uwb::fieldOf(m_def, QLatin1String(name));
        return hexOf(m_frame.mid(f.offset, f.byteSize()));
    }

private:
    const uwb::StructDef &m_def;
    const QByteArray &m_frame;
};

QByteArray entryField(const char *table, int i, const char *suffix)
{
    return QByteArray(table) + '[' + QByteArray::number(i) + ']' + suffix;
}

void applyMacAddr(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("deviceType"), f.get("DeviceType"));
    const int mac = f.get("MyMac");
    c.insert(QStringLiteral("initMacAddr"), mac);
    c.insert(QStringLiteral("respMacAddr"), mac);
    c.insert(QStringLiteral("nPreambleIndex"), f.get("nPreambleIndex"));
}

void applyTargetList(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("maxRespNumber"), f.get("maxRespNumber"));
    QVariantList targets;
    int used = 0;
    for (int i = 0; i < kTargetSlots; ++i) {
        QVariantMap t;
        const int mac = f.get(entryField("targets", i, ".Mac"));
        t.insert(QStringLiteral("mac"), mac);
        t.insert(QStringLiteral("preambleIndex"), f.get(entryField("targets", i, ".preambleIndex")));
        t.insert(QStringLiteral("reserved"), f.get(entryField("targets", i, ".reserved")));
        targets.append(t);
        if (mac != 0)
            ++used;
    }
    c.insert(QStringLiteral("targets"), targets);
    c.insert(QStringLiteral("targetCount"), used);
}

void applyRangingParam(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("rangingTimeInterval"), uint(f.get("rangingTimeInterval")));
    c.insert(QStringLiteral("retryBackoffMaxMs"), uint(f.get("retryBackoffMaxMs")));
    c.insert(QStringLiteral("dstwrRespTimeDelay"), uint(f.get("dstwrRespTimeDelay")));
    c.insert(QStringLiteral("txPower"), f.get("txPower"));
    c.insert(QStringLiteral("dataRate"), f.get("dataRate"));
}

void applyLut(QVariantMap &c, const Fields &f, const QString &countKey, const QString &listKey, const char *table,
              const QString &angleKey, const char *angleField)
{
    c.insert(countKey, f.get(countKey.toLatin1()));
    QVariantList lut;
    for (int i = 0; i < kLutSlots; ++i) {
        QVariantMap e;
        e.insert(angleKey, f.get(entryField(table, i, angleField)));
        e.insert(QStringLiteral("reserved"), f.get(entryField(table, i, ".reserved")));
        e.insert(QStringLiteral("deltaPhase"), f.get(entryField(table, i, ".deltaPhase")));
        lut.append(e);
    }
    c.insert(listKey, lut);
}

void applyStsKeyIv(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("nStsKeyHex"), f.hex("nStsKey[16]"));
    c.insert(QStringLiteral("nStsIvHex"), f.hex("nStsIv[16]"));
}

void applyStsParam(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("nStsMode"), f.get("nStsMode"));
    c.insert(QStringLiteral("stsSegmentNbr"), f.get("stsSegmentNbr"));
    c.insert(QStringLiteral("stsSegmentLen"), f.get("stsSegmentLen"));
}

void applyFilterCoeff(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("filterCoeffX1000"), f.get("filterCoeffX1000"));
}

void applyAntennaParam(QVariantMap &c, const Fields &f)
{
    c.insert(QStringLiteral("deviceType"), f.get("DeviceType"));
    c.insert(QStringLiteral("rxAntIdA"), f.get("rxAntIdA"));
    c.insert(QStringLiteral("rxAntId"), f.get("rxAntIdA"));
    c.insert(QStringLiteral("rxAntIdB"), f.get("rxAntIdB"));
    c.insert(QStringLiteral("rxAntIdC"), f.get("rxAntIdC"));
    c.insert(QStringLiteral("rxAntIdD"), f.get("rxAntIdD"));
    c.insert(QStringLiteral("switchAnt0Io"), f.get("switchAnt0Io"));
    c.insert(QStringLiteral("switchAnt0Polarity"), f.get("switchAnt0Polarity"));
}

} // namespace

int setPacketLength(quint8 command)
{
    const uwb::StructDef *def = uwb::setPacketDefForCommand(command);
    return def ? def->minLength : 0;
}

bool isSetCommand(quint8 command) { return setPacketLength(command) != 0; }

QVariantMap defaultModuleConfig(int deviceType, quint16 ownMac, const QVector<quint16> &targetMacs)
{
    QVariantMap c;
    c.insert(QStringLiteral("firmwareVersion"), QStringLiteral("2.0.1"));
    // 2025/11/14 as the module stores it: year low, year high, month, day.
    c.insert(QStringLiteral("buildTime"), intList({0xE9, 0x07, 11, 14}));
    c.insert(QStringLiteral("buildDateText"), QStringLiteral("2025/11/14"));
    c.insert(QStringLiteral("flashConfigEnable"), 1);
    c.insert(QStringLiteral("deviceType"), deviceType);
    c.insert(QStringLiteral("initMacAddr"), int(ownMac));
    c.insert(QStringLiteral("respMacAddr"), int(ownMac));
    c.insert(QStringLiteral("maxRespNumber"), 4);

    QVariantList targets;
    for (int i = 0; i < kTargetSlots; ++i) {
        QVariantMap t;
        t.insert(QStringLiteral("mac"), i < targetMacs.size() ? int(targetMacs.at(i)) : 0);
        t.insert(QStringLiteral("preambleIndex"), i < targetMacs.size() ? 10 : 0);
        t.insert(QStringLiteral("reserved"), 0);
        targets.append(t);
    }
    c.insert(QStringLiteral("targets"), targets);
    c.insert(QStringLiteral("targetCount"), int(std::min<qsizetype>(targetMacs.size(), kTargetSlots)));

    c.insert(QStringLiteral("rxAntDelay"), uint(16450));
    c.insert(QStringLiteral("txAntDelay"), uint(16436));
    c.insert(QStringLiteral("rangingTimeInterval"), uint(20));
    c.insert(QStringLiteral("retryBackoffMaxMs"), uint(5));
    c.insert(QStringLiteral("dstwrRespTimeDelay"), uint(499200));
    c.insert(QStringLiteral("rxAntIdA"), 0);
    c.insert(QStringLiteral("rxAntIdB"), 1);
    c.insert(QStringLiteral("rxAntIdC"), 2);
    c.insert(QStringLiteral("rxAntIdD"), 3);
    c.insert(QStringLiteral("rxAntId"), 0);
    c.insert(QStringLiteral("switchAnt0Io"), 12);
    c.insert(QStringLiteral("switchAnt0Polarity"), 1);
    c.insert(QStringLiteral("uartProtocolVersion"), 2);
    c.insert(QStringLiteral("txPower"), -6);
    c.insert(QStringLiteral("dataRate"), 15);
    c.insert(QStringLiteral("nChannel"), 9);
    c.insert(QStringLiteral("nPreambleIndex"), 10);
    c.insert(QStringLiteral("nPreambleLen"), 6);
    c.insert(QStringLiteral("nSfdType"), 3);
    c.insert(QStringLiteral("nStsMode"), 1);
    c.insert(QStringLiteral("stsSegmentNbr"), 1);
    c.insert(QStringLiteral("stsSegmentLen"), 2);
    c.insert(QStringLiteral("nStsKeyHex"), QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65"));
    c.insert(QStringLiteral("nStsIvHex"), QStringLiteral("0000000000000000A1B2C3D41F2E3D4C"));
    c.insert(QStringLiteral("nRfGainOffset"), intList({2, -1, 0, -3}));
    c.insert(QStringLiteral("n38p4TuneC0"), 34);
    c.insert(QStringLiteral("n38p4TuneCoarse"), 3);
    c.insert(QStringLiteral("antDelayVersion"), 1);
    c.insert(QStringLiteral("rssiLutLna"), -1200);
    c.insert(QStringLiteral("rssiLutReserved"), 0);
    c.insert(QStringLiteral("rssiLutMixer"), intList({-600, -300, 0, 300, 600}));
    c.insert(QStringLiteral("rssiLutS1"), intList({-250, 0, 250}));
    c.insert(QStringLiteral("rssiLutS2"), intList({-180, 0, 180}));
    c.insert(QStringLiteral("rssiLutS3"), intList({-90, 0, 90}));
    c.insert(QStringLiteral("nAoaLutEntryCnt"), kAoaEntries);
    c.insert(QStringLiteral("filterCoeffX1000"), 800);
    c.insert(QStringLiteral("aoaLut"), defaultAoaLut());
    c.insert(QStringLiteral("nEleLutEntryCnt"), kEleEntries);
    c.insert(QStringLiteral("eleLut"), defaultEleLut());
    c.insert(QStringLiteral("euiHex"), QStringLiteral("70B3D5F1C2A40017"));
    return c;
}

quint8 applySetPacket(QVariantMap &config, const QByteArray &frame)
{
    if (frame.size() <= uwb::kCommandOffset)
        return kStatusBadLength;
    const quint8 command = static_cast<quint8>(frame.at(uwb::kCommandOffset));
    const int expected = setPacketLength(command);
    if (expected == 0)
        return kStatusUnsupported;
    if (frame.size() != expected || uwb::readU16(frame, uwb::kLengthOffset) != expected)
        return kStatusBadLength;
    if (!uwb::frameCrcOk(frame))
        return kStatusBadCrc;

    const Fields f(*uwb::setPacketDefForCommand(command), frame);
    switch (command) {
    case uwb::cmd::SetMacAddr: applyMacAddr(config, f); break;
    case uwb::cmd::SetTargetList: applyTargetList(config, f); break;
    case uwb::cmd::SetRangingParam: applyRangingParam(config, f); break;
    case uwb::cmd::SetAoaLut:
        applyLut(config, f, QStringLiteral("nAoaLutEntryCnt"), QStringLiteral("aoaLut"), "stAoaLutTbl",
                 QStringLiteral("angle"), ".angle");
        break;
    case uwb::cmd::SetEleLut:
        applyLut(config, f, QStringLiteral("nEleLutEntryCnt"), QStringLiteral("eleLut"), "stEleLutTbl",
                 QStringLiteral("angleX100"), ".angleX100");
        break;
    case uwb::cmd::SetStsKeyIv: applyStsKeyIv(config, f); break;
    case uwb::cmd::SetStsParam: applyStsParam(config, f); break;
    case uwb::cmd::SetFilterCoeff: applyFilterCoeff(config, f); break;
    case uwb::cmd::SetAntennaParam: applyAntennaParam(config, f); break;
    default: return kStatusUnsupported;
    }
    return kStatusOk;
}

double deltaPhaseForAngle(const QVariantList &table, int count, const char *angleKey, double angleScale,
                          double angle)
{
    QVector<QPair<double, double>> points;
    const int n = std::min<int>(std::max(count, 0), static_cast<int>(table.size()));
    const QString key = QLatin1String(angleKey);
    for (int i = 0; i < n; ++i) {
        const QVariantMap e = table.at(i).toMap();
        points.append({e.value(key).toDouble() * angleScale, e.value(QStringLiteral("deltaPhase")).toDouble()});
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end(),
                             [](const QPair<double, double> &a, const QPair<double, double> &b) {
                                 return a.first == b.first;
                             }),
                 points.end());
    if (points.size() < 2)
        return modelPhase(angle);
    if (angle <= points.first().first)
        return points.first().second;
    if (angle >= points.last().first)
        return points.last().second;
    for (int i = 1; i < points.size(); ++i) {
        if (angle <= points.at(i).first) {
            const auto &a = points.at(i - 1);
            const auto &b = points.at(i);
            const double t = (angle - a.first) / (b.first - a.first);
            return a.second + t * (b.second - a.second);
        }
    }
    return points.last().second;
}

} // namespace sim
