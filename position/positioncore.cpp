#include "position/positioncore.h"

#include <algorithm>

#include "link/recordformat.h"

#include <QDateTime>
#include <QLatin1Char>

#include <cmath>

namespace uwb {

namespace {
// Metres per cell. Fewer entries than kGridScaleCount would still compile and leave zeros, and
// metresToScene divides by a value derived from these.
constexpr double kGridScaleSteps[kGridScaleCount] = {0.1, 0.5, 1, 2, 5, 10, 20, 50, 100};
constexpr double kPi = 3.14159265358979323846;

// Rounds towards minus infinity, where C++ division rounds towards zero. For -1 ms and 1000 the
// quotient 0 is lowered to -1, so dateTimeWithMs gets a remainder of 999 and not -1.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

void appendFixed(QString &out, qint32 valueX100, int decimals)
{
    out += QString::number(static_cast<double>(valueX100) / 100.0, 'f', decimals);
}
} // namespace

bool advanceRateWindow(RateWindow &window, qint64 t, double &rateHz)
{
    // A start of 0 means that no window is open yet; the first sample opens one and counts in it.
    if (window.startMs == 0) {
        window.startMs = t;
        window.count = 1;
        return false;
    }
    window.count += 1;
    const qint64 span = t - window.startMs;
    if (span <= 999)
        return false;
    const double seconds = static_cast<double>(span) / 1000.0;
    rateHz = seconds > 0.0 ? static_cast<double>(window.count) / seconds : 0.0;
    window.startMs = t;
    // The closing sample has been counted already, so the next window starts at 0. Ten more
    // samples 100 ms apart then close it at a span of 1000 ms with 10.0 Hz.
    window.count = 0;
    return true;
}

QString macText(quint16 mac)
{
    return QStringLiteral("0x%1").arg(mac, 4, 16, QLatin1Char('0'));
}

QString angleCellText(qint32 angleX100)
{
    if (angleX100 == kAngleAbsent)
        return QStringLiteral("--");
    return QString::number(static_cast<double>(angleX100) / 100.0, 'f', 2) + QChar(0x00B0);
}

QString azimuthLabelText(qint32 angleX100)
{
    if (angleX100 == kAngleAbsent)
        return QStringLiteral("Az=--");
    return QStringLiteral("Az=") + angleCellText(angleX100);
}

QString distanceText(qint32 distanceCm)
{
    return QString::number(static_cast<double>(distanceCm) / 100.0, 'f', 2) + QStringLiteral(" m");
}

QString rateText(double rateHz)
{
    return QString::number(rateHz, 'f', 1) + QStringLiteral(" Hz");
}

QString qualityText(quint16 errorCode, qint16 rssiX100, quint8 frameCount, qint64 totalFrames)
{
    // Upper-casing covers the labels and the hex digits alike, so error 0x00a1 reads "ERR=0X00A1".
    // The placeholders %3 to %5 contain no letters and survive it, to be filled afterwards.
    const QString head = QStringLiteral("%1 | Err=0x%2 | RSSI=%3 dB | FC=%4 | Total=%5")
                             .arg(QStringLiteral("CRC OK"))
                             .arg(errorCode, 4, 16, QLatin1Char('0'))
                             .toUpper();
    return head.arg(QString::number(static_cast<double>(rssiX100) / 100.0, 'f', 2),
                    QString::number(frameCount), QString::number(totalFrames));
}

QString meanPositionText(QPointF metres)
{
    return QStringLiteral("(%1, %2) m")
        .arg(QString::number(metres.x(), 'f', 2), QString::number(-metres.y(), 'f', 2));
}

void LocalTimeTexts::refresh(qint64 second)
{
    if (second == m_cachedSecond)
        return;
    m_cachedSecond = second;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
    m_dateTimeText = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_timeText = m_dateTimeText.mid(11);
}

QString LocalTimeTexts::timeOfDay(qint64 ms)
{
    refresh(floorDiv(ms, 1000));
    return m_timeText;
}

QString LocalTimeTexts::dateTimeWithMs(qint64 ms)
{
    const qint64 second = floorDiv(ms, 1000);
    refresh(second);
    const qint64 rest = ms - second * 1000;
    return m_dateTimeText + QLatin1Char('.') + QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
}

int clampGridIndex(int index)
{
    return qBound(0, index, kGridScaleCount - 1);
}

double gridMetresPerCell(int index)
{
    // Clamping keeps the lookup inside the table: -3 gives 0.1 m and 12 gives 100 m.
    return kGridScaleSteps[clampGridIndex(index)];
}

double metresPer100UnitsForIndex(int index)
{
    // 100 scene units span five cells, so a cell is 20 units wide at every scale.
    return 5.0 * gridMetresPerCell(index);
}

QString gridScaleText(int index)
{
    const double metres = gridMetresPerCell(index);
    return QStringLiteral("%1 m/格").arg(QString::number(metres, 'f', metres < 1.0 ? 1 : 0));
}

int gridIndexToFit(const QVector<QPointF> &metres, double halfExtent)
{
    if (metres.isEmpty())
        return -1;
    double farthest = 0.0;
    for (const QPointF &m : metres)
        farthest = std::max({farthest, std::abs(m.x()), std::abs(m.y())});
    for (int i = 0; i < kGridScaleCount; ++i) {
        if (farthest / metresPer100UnitsForIndex(i) * 100.0 <= halfExtent)
            return i;
    }
    return kGridScaleCount - 1;
}

double wrapAzimuthX100(double value)
{
    // Takes off as many whole turns as needed in one step: 19000 becomes -17000. Both limits stay
    // as they are, so 18000 and -18000 are not merged.
    if (value > 18000.0)
        value -= std::ceil((value - 18000.0) / 36000.0) * 36000.0;
    else if (value < -18000.0)
        value += std::ceil((-18000.0 - value) / 36000.0) * 36000.0;
    return value;
}

qint32 roundHalfAwayFromZero(double value)
{
    const double r = std::round(value);
    // Converting a double outside the range of qint32 is undefined behaviour, so such values are
    // pinned to the limits before the cast.
    if (r >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (r <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(r);
}

void PeerSmoothing::add(qint32 d, qint32 a)
{
    // The first reading is taken whole, so that the dot does not creep out from the origin. Later
    // ones move the value by 18 % of the difference: 100 cm followed by 200 cm gives 118 cm.
    if (hasDistance) {
        distanceCm += kSmoothingFactor * (static_cast<double>(d) - distanceCm);
    } else {
        distanceCm = d;
        hasDistance = true;
    }
    if (hasAzimuth) {
        // Wrapping the difference makes the azimuth turn the short way across the rear. From 17900
        // to -17900 the raw difference is -35800, wrapped 200, and the new value 17936 instead of
        // a swing through 0.
        const double diff = wrapAzimuthX100(static_cast<double>(a) - azimuthX100);
        azimuthX100 = wrapAzimuthX100(azimuthX100 + kSmoothingFactor * diff);
    } else {
        azimuthX100 = a;
        hasAzimuth = true;
    }
}

qint32 PeerSmoothing::labelDistanceCm() const
{
    return distanceCm > 0.0 ? roundHalfAwayFromZero(distanceCm) : 0;
}

qint32 PeerSmoothing::labelAzimuthX100() const
{
    return roundHalfAwayFromZero(azimuthX100);
}

QPointF positionMetres(double distanceCm, double azimuthX100)
{
    const double radians = azimuthX100 / 100.0 * kPi / 180.0;
    // Scene y grows downwards, hence the minus: 200 cm at azimuth 0 gives (0, -2), and at 9000 x
    // is 2 and y practically 0.
    return {std::sin(radians) * distanceCm / 100.0, -std::cos(radians) * distanceCm / 100.0};
}

QPointF metresToScene(QPointF metres, double metresPer100Units)
{
    // With 0.5 m per cell, 100 units are 2.5 m, so 1 m becomes 40 units. sceneToMetres is the
    // exact inverse and needs the same scale.
    return metres * 100.0 / metresPer100Units;
}

QPointF sceneToMetres(QPointF scene, double metresPer100Units)
{
    return scene * metresPer100Units / 100.0;
}

namespace {
QString labelDistanceText(qint32 labelDistanceCm)
{
    return QString::number(static_cast<double>(labelDistanceCm) / 100.0, 'f', 2);
}

QString labelAzimuthText(qint32 labelAzimuthX100)
{
    return QString::number(roundHalfAwayFromZero(static_cast<double>(labelAzimuthX100) / 100.0)) + QChar(0x00B0);
}
} // namespace

QString peerLabelText(bool tagsRole, quint16 mac, qint32 labelDistanceCm, qint32 labelAzimuthX100)
{
    const QString distance = labelDistanceText(labelDistanceCm);
    const QString azimuth = labelAzimuthText(labelAzimuthX100);
    if (tagsRole)
        return QStringLiteral("T:%1  %2 m  %3").arg(mac, 4, 16, QLatin1Char('0')).arg(distance, azimuth);
    return QStringLiteral("%1 m  %2").arg(distance, azimuth);
}

QString peerOfModuleText(quint16 peerMac, quint16 moduleMac)
{
    return macText(peerMac) + QStringLiteral(" @") + macText(moduleMac);
}

QString peerOfModuleLabelText(quint16 peerMac, quint16 moduleMac, qint32 labelDistanceCm, qint32 labelAzimuthX100)
{
    return QStringLiteral("%1@%2  %3 m  %4")
        .arg(peerMac, 4, 16, QLatin1Char('0'))
        .arg(moduleMac, 4, 16, QLatin1Char('0'))
        .arg(labelDistanceText(labelDistanceCm), labelAzimuthText(labelAzimuthX100));
}

QPointF peerTextPosition(QPointF m, double w, double h, int colourIndex)
{
    const double dx = (colourIndex % 2 != 0) ? -4.0 : 4.0;
    // The text is centred on a point 8 % nearer the origin than the dot, with its lower edge 3
    // units above that point. Odd and even colour indices shift it to opposite sides, which helps
    // to keep neighbours apart.
    return {0.92 * m.x() - w / 2.0 + dx, 0.92 * m.y() - h - 3.0};
}

int peerHue(quint16 mac)
{
    // Consecutive MACs lie 37 degrees apart on the colour wheel. The largest product, 65535 * 37,
    // fits an int, and the result stays within 0 to 359.
    return (static_cast<int>(mac) * 37) % 360;
}

QString recordHeaderLine()
{
    QString line;
    for (int c = 0; c < RecordColumnCount; ++c) {
        if (c > 0)
            line += QLatin1Char(',');
        line += QLatin1String(kRecordColumnNames[c]);
    }
    return line;
}

QString upperHex2(quint32 value)
{
    // The width is a minimum: 1 gives 0X01, while a larger value keeps all its digits.
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString upperHex4(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

void appendRecordFields(QString &out, const RangingSample &s, qint64 t, LocalTimeTexts &times)
{
    // Runs over the same column numbers as recordHeaderLine, which keeps values under their names.
    // A new column needs a case here, or its field stays empty. Angles are written as they stand
    // in `s`; holdAngle and flipAngle are not applied.
    for (int c = 0; c < RecordColumnCount; ++c) {
        if (c > 0)
            out += QLatin1Char(',');
        switch (static_cast<RecordColumn>(c)) {
        case RecordTimestamp: out += times.dateTimeWithMs(t); break;
        case RecordTimestampMs: out += QString::number(t); break;
        case RecordCmd: out += upperHex2(s.cmd); break;
        case RecordDeviceType: out += QString::number(s.deviceType); break;
        case RecordMyMac: out += upperHex4(s.myMac); break;
        case RecordPeerMac: out += upperHex4(s.peerMac); break;
        case RecordPreambleIndex: out += QString::number(s.preambleIndex); break;
        case RecordDistanceCm: out += QString::number(s.distanceCm); break;
        case RecordDistanceM: appendFixed(out, s.distanceCm, 3); break;
        case RecordRespAzimuthX100: out += QString::number(s.angleRespAzimuth); break;
        case RecordRespAzimuthDeg: appendFixed(out, s.angleRespAzimuth, 3); break;
        case RecordRespElevationX100: out += QString::number(s.angleRespElevation); break;
        case RecordRespElevationDeg: appendFixed(out, s.angleRespElevation, 3); break;
        case RecordInitAzimuthX100: out += QString::number(s.angleInitAzimuth); break;
        case RecordInitAzimuthDeg: appendFixed(out, s.angleInitAzimuth, 3); break;
        case RecordInitElevationX100: out += QString::number(s.angleInitElevation); break;
        case RecordInitElevationDeg: appendFixed(out, s.angleInitElevation, 3); break;
        case RecordRssiX100: out += QString::number(s.rssiX100); break;
        case RecordFrameCount: out += QString::number(s.frameCount); break;
        case RecordErrorCode: out += upperHex4(s.errorCode); break;
        case RecordCrcOk: out += s.crcOk ? QLatin1Char('1') : QLatin1Char('0'); break;
        // Not reached by the loop; it only completes the switch over the enum.
        case RecordColumnCount: break;
        }
    }
}

QString recordLine(const RangingSample &sample, qint64 t)
{
    // A fresh cache formats the local time on every call. For runs of lines, appendRecordFields
    // with one kept LocalTimeTexts formats it once per second.
    LocalTimeTexts times;
    QString line;
    appendRecordFields(line, sample, t, times);
    return line;
}

} // namespace uwb
