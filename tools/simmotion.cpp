/*
 * Moves each peer's five coordinates as bounded random walks and turns the present position into a
 * reading. advance() changes a track while measure() only reads it, so two readings without a step
 * between them differ just by noise and faults. Both draw from one generator held by reference,
 * which must outlive the model; another order of calls gives other values for the same seed.
 */
#include "tools/simmotion.h"

#include <QtMath>

#include <algorithm>
#include <iterator>

namespace sim {
namespace {

constexpr double kDamping = 0.6; // 1/s: velocities forget themselves over a few seconds
constexpr double kMaxStep = 0.05; // s: longer steps are cut so reflections stay exact

Axis makeAxis(double value, double minValue, double maxValue, double maxSpeed, double agitation)
{
    Axis a;
    a.value = value;
    a.minValue = minValue;
    a.maxValue = maxValue;
    a.maxSpeed = maxSpeed;
    a.agitation = agitation;
    return a;
}

// Rounds to the nearest step instead of cutting towards zero: -0.006 degrees becomes -1, not 0.
qint32 x100(double degrees) { return static_cast<qint32>(std::lround(degrees * 100.0)); }

} // namespace

MotionModel::MotionModel(const QVector<quint16> &peerMacs, QRandomGenerator &rng) : m_rng(rng)
{
    for (quint16 mac : peerMacs) {
        PeerTrack t;
        t.mac = mac;
        // Starting values lie inside the limits and velocities start at 0, so peers pick up speed
        // over the first steps.
        t.distanceCm = makeAxis(uniform(150.0, 800.0), kMinDistanceCm, kMaxDistanceCm, kMaxDistanceSpeed, 60);
        t.azimuthDeg = makeAxis(uniform(-40.0, 40.0), -kMaxAzimuthDeg, kMaxAzimuthDeg, kMaxAzimuthSpeed, 8);
        t.elevationDeg = makeAxis(uniform(-10.0, 10.0), -kMaxElevationDeg, kMaxElevationDeg,
                                  kMaxElevationSpeed, 4);
        t.peerAzimuthDeg = makeAxis(uniform(-40.0, 40.0), -kMaxAzimuthDeg, kMaxAzimuthDeg,
                                    kMaxAzimuthSpeed, 8);
        t.peerElevationDeg = makeAxis(uniform(-10.0, 10.0), -kMaxElevationDeg, kMaxElevationDeg,
                                      kMaxElevationSpeed, 4);
        m_tracks.append(t);
    }
}

double MotionModel::uniform(double lowest, double highest)
{
    return lowest + m_rng.generateDouble() * (highest - lowest);
}

// Takes two draws and uses only the cosine half of the pair, so no state is kept between calls.
double MotionModel::gaussian()
{
    // Box-Muller; 1 - u keeps the logarithm's argument above zero.
    const double u = 1.0 - m_rng.generateDouble();
    const double v = m_rng.generateDouble();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

void MotionModel::step(Axis &a, double dt)
{
    // Damping grows with dt, noise with its square root, as a random walk needs. A 0.05 s step
    // removes 3% of the velocity.
    a.velocity += -kDamping * a.velocity * dt + a.agitation * std::sqrt(dt) * gaussian();
    a.velocity = std::clamp(a.velocity, -a.maxSpeed, a.maxSpeed);
    a.value += a.velocity * dt;
    // One reflection is enough because steps are short: at 150 cm/s a 0.05 s step overshoots by
    // 7.5 cm at most. A distance of 2503 becomes 2497 and the velocity turns inward.
    if (a.value > a.maxValue) {
        a.value = 2 * a.maxValue - a.value;
        a.velocity = -std::abs(a.velocity);
    } else if (a.value < a.minValue) {
        a.value = 2 * a.minValue - a.value;
        a.velocity = std::abs(a.velocity);
    }
    a.value = std::clamp(a.value, a.minValue, a.maxValue);
}

void MotionModel::advance(int peer, double dtSeconds)
{
    // Written as !(dt > 0) so that NaN is turned away too.
    if (peer < 0 || peer >= m_tracks.size() || !(dtSeconds > 0))
        return;
    PeerTrack &t = m_tracks[peer];
    while (dtSeconds > 0) {
        // A gap of 0.12 s is walked as 0.05, 0.05 and 0.02.
        const double dt = std::min(dtSeconds, kMaxStep);
        step(t.distanceCm, dt);
        step(t.azimuthDeg, dt);
        step(t.elevationDeg, dt);
        step(t.peerAzimuthDeg, dt);
        step(t.peerElevationDeg, dt);
        dtSeconds -= dt;
    }
}

Measurement MotionModel::measure(int peer, const MeasurementQuirks &quirks)
{
    Measurement m;
    if (peer < 0 || peer >= m_tracks.size())
        return m;
    const PeerTrack &t = m_tracks.at(peer);
    const double k = quirks.noise;
    const double distance = t.distanceCm.value + k * 3.0 * gaussian();
    // Noise cannot bring the distance below 1 cm; a 0 comes only from the faults below.
    m.distanceCm = static_cast<qint32>(std::lround(std::max(distance, 1.0)));
    m.azimuthX100 = x100(t.azimuthDeg.value + k * 0.8 * gaussian());
    m.elevationX100 = x100(t.elevationDeg.value + k * 0.8 * gaussian());
    m.peerAzimuthX100 = x100(t.peerAzimuthDeg.value + k * 0.8 * gaussian());
    m.peerElevationX100 = x100(t.peerElevationDeg.value + k * 0.8 * gaussian());
    // Free-space loss from -55 dBm at one metre.
    const double rssi = -55.0 - 20.0 * std::log10(std::max(t.distanceCm.value, 10.0) / 100.0) + k * 1.5 * gaussian();
    // Before noise, a peer at 200 cm gives about -61.02 dBm, stored as -6102.
    m.rssiX100 = static_cast<qint16>(std::clamp<long>(std::lround(rssi * 100.0), -32768, 32767));

    // One roll picks between the two faults: with shares 0.01 and 0.005, below 0.01 is an error
    // code and from there to 0.015 a zero distance. Missing angles have their own roll and can
    // come on top.
    const double roll = m_rng.generateDouble();
    if (roll < quirks.errorShare) {
        static constexpr quint16 kErrors[] = {0x0001, 0x0002, 0x0004, 0x0010, 0x0021};
        m.errorCode = kErrors[m_rng.bounded(static_cast<int>(std::size(kErrors)))];
        if (m_rng.bounded(2) == 0)
            m.distanceCm = 0;
    } else if (roll < quirks.errorShare + quirks.zeroDistanceShare) {
        m.distanceCm = 0;
    }
    if (m_rng.generateDouble() < quirks.missingAngleShare) {
        if (m_rng.bounded(2) == 0) {
            m.azimuthX100 = 0;
            m.elevationX100 = 0;
        } else {
            m.peerAzimuthX100 = 0;
            m.peerElevationX100 = 0;
        }
    }
    return m;
}

} // namespace sim
