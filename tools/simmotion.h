#pragma once

// How the simulated peers move: each coordinate follows a damped random walk of its velocity,
// with speed limits and reflecting bounds, so consecutive values change smoothly. Measurements
// add noise and the occasional fault a real radio shows.

#include <QRandomGenerator>
#include <QVector>

namespace sim {

// One moving coordinate: value, velocity and the limits that keep it plausible.
struct Axis
{
    double value = 0;
    double velocity = 0;
    double minValue = 0;
    double maxValue = 0;
    double maxSpeed = 0;   // per second
    double agitation = 0;  // velocity noise per square-root second
};

struct PeerTrack
{
    quint16 mac = 0;
    Axis distanceCm;
    Axis azimuthDeg;        // seen at this module
    Axis elevationDeg;
    Axis peerAzimuthDeg;    // seen at the peer
    Axis peerElevationDeg;
};

// Wire units: cm, 0.01 degree, dBm x 100.
struct Measurement
{
    qint32 distanceCm = 0;
    quint16 errorCode = 0;
    qint32 azimuthX100 = 0, elevationX100 = 0;         // this module's view
    qint32 peerAzimuthX100 = 0, peerElevationX100 = 0; // the peer's view
    qint16 rssiX100 = 0;
};

struct MeasurementQuirks
{
    double errorShare = 0.01;        // non-zero error code (half of them with distance 0)
    double zeroDistanceShare = 0.005;
    double missingAngleShare = 0.03; // one side's angles reported as 0
    double noise = 1.0;              // scale of the measurement noise, 0 for exact readings
};

// Limits every track obeys; tests check against the same numbers.
constexpr double kMinDistanceCm = 50;
constexpr double kMaxDistanceCm = 2500;
constexpr double kMaxDistanceSpeed = 150;  // cm/s
constexpr double kMaxAzimuthDeg = 70;
constexpr double kMaxAzimuthSpeed = 25;    // degree/s
constexpr double kMaxElevationDeg = 35;
constexpr double kMaxElevationSpeed = 10;  // degree/s

class MotionModel
{
public:
    MotionModel(const QVector<quint16> &peerMacs, QRandomGenerator &rng);

    int peerCount() const { return static_cast<int>(m_tracks.size()); }
    const PeerTrack &track(int peer) const { return m_tracks.at(peer); }
    // Moves one peer on by `dtSeconds` (a negative or zero step changes nothing).
    void advance(int peer, double dtSeconds);
    // A noisy reading of the peer's present position.
    Measurement measure(int peer, const MeasurementQuirks &quirks);

    double gaussian(); // standard normal, from the model's generator
    double uniform(double lowest, double highest);

private:
    void step(Axis &axis, double dt);

    QRandomGenerator &m_rng;
    QVector<PeerTrack> m_tracks;
};

} // namespace sim
