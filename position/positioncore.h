#pragma once

// Widget-free pieces of the position page: sample values, rate windows, angle hold, the texts the
// page shows, map geometry and smoothing, grid scales and the recording file's line format.

#include <QPointF>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include "link/rangingsample.h"

#include <limits>

namespace uwb {

// Counts samples over windows of a little more than a second.
struct RateWindow {
    qint64 startMs = 0;
    qint32 count = 0;
};

// Runs the window on a sample at `t`. Returns true when the window closed; `rateHz` then holds
// the new rate. Otherwise `rateHz` is left untouched.
bool advanceRateWindow(RateWindow &window, qint64 t, double &rateHz);

// The stored angle after a new reading: 0 and absent readings keep the stored one.
inline qint32 holdAngle(qint32 incoming, qint32 stored)
{
    return (incoming == 0 || incoming == kAngleAbsent) ? stored : incoming;
}

inline qint32 flipAngle(qint32 value, bool flip)
{
    return (flip && value != kAngleAbsent) ? -value : value;
}

// "0x" and four lower-case digits.
QString macText(quint16 mac);
// "%1°" with two decimals, or "--" when absent.
QString angleCellText(qint32 angleX100);
// "Az=%1°" or "Az=--".
QString azimuthLabelText(qint32 angleX100);
// "%1 m" with two decimals.
QString distanceText(qint32 distanceCm);
// "%1 Hz" with one decimal.
QString rateText(double rateHz);
// The link-quality text; its first part is upper-cased before RSSI, frame count and total go in.
QString qualityText(quint16 errorCode, qint16 rssiX100, quint8 frameCount, qint64 totalFrames);
// "(%1, %2) m" of a position in scene orientation, y negated so that in front reads positive.
QString meanPositionText(QPointF metres);

// Formats local times, reformatting only when the second changes.
class LocalTimeTexts
{
public:
    QString timeOfDay(qint64 ms);        // "HH:mm:ss"
    QString dateTimeWithMs(qint64 ms);   // "yyyy-MM-dd HH:mm:ss.zzz"

private:
    void refresh(qint64 second);
    qint64 m_cachedSecond = std::numeric_limits<qint64>::min();
    QString m_dateTimeText; // "yyyy-MM-dd HH:mm:ss"
    QString m_timeText;     // "HH:mm:ss"
};

// ---- map ----

constexpr int kGridScaleCount = 9;
constexpr int kDefaultGridIndex = 1;
constexpr double kSmoothingFactor = 0.18;
constexpr qint64 kPeerActiveMs = 2000;

int clampGridIndex(int index);
double gridMetresPerCell(int index);            // 0.1 … 100
double metresPer100UnitsForIndex(int index);    // 5 × metres per cell
QString gridScaleText(int index);               // "%1 m/格"
// The finest grid scale at which every point (metres) lies within `halfExtent` scene units of
// the centre on both axes; the coarsest when none does; -1 for no points.
int gridIndexToFit(const QVector<QPointF> &metres, double halfExtent);

// Wraps an azimuth difference or value (hundredths of a degree) into [−18000, 18000].
double wrapAzimuthX100(double value);
qint32 roundHalfAwayFromZero(double value);

// Exponential smoothing of one peer's distance and azimuth.
struct PeerSmoothing {
    bool hasDistance = false;
    double distanceCm = 0.0;
    bool hasAzimuth = false;
    double azimuthX100 = 0.0;

    void add(qint32 distanceCm, qint32 azimuthX100);
    qint32 labelDistanceCm() const;
    qint32 labelAzimuthX100() const;
};

// Metres, y in scene orientation (negative = in front); azimuth 0 points up, positive turns right.
QPointF positionMetres(double distanceCm, double azimuthX100);
QPointF metresToScene(QPointF metres, double metresPer100Units);
QPointF sceneToMetres(QPointF scene, double metresPer100Units);

// Text beside a peer's dot: "T:%1  %2 m  %3°" for tags, "%2 m  %3°" otherwise.
QString peerLabelText(bool tagsRole, quint16 mac, qint32 labelDistanceCm, qint32 labelAzimuthX100);
// With several modules on the page a peer is named with the module that sees it: the table's
// "0x0b01 @0x00a1", the map's "0b01@00a1  %2 m  %3°".
QString peerOfModuleText(quint16 peerMac, quint16 moduleMac);
QString peerOfModuleLabelText(quint16 peerMac, quint16 moduleMac, qint32 labelDistanceCm, qint32 labelAzimuthX100);
// Top-left corner of the peer text of size w × h for a peer at scene point `m`.
QPointF peerTextPosition(QPointF m, double w, double h, int colourIndex);
// Hue of a peer's colour, from its MAC.
int peerHue(quint16 mac);

// ---- recording file (columns in link/recordformat.h) ----

QString recordHeaderLine();
// "0x%1" with 2 or 4 digits, upper-cased as a whole: 0X01, 0X00A1.
QString upperHex2(quint32 value);
QString upperHex4(quint32 value);
// Appends one record line (without line end) for `sample` taken at `t`.
void appendRecordFields(QString &out, const RangingSample &sample, qint64 t, LocalTimeTexts &times);
QString recordLine(const RangingSample &sample, qint64 t);

} // namespace uwb
