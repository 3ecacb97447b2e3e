#pragma once

// A network of simulated modules: anchors and tags, every anchor ranging with every tag in turn.
// One exchange is measured at both of its ends: each end reports the same true distance (and
// the same frame counter, the tag's count of its exchanges) with noise of its own, and a module
// with a bias adds it to every distance it reports. Each module keeps its own configuration,
// answers and output queue (a ModuleSimCore); the program puts each on a terminal of its own.

#include "tools/simcore.h"
#include "tools/simmotion.h"
#include "tools/simoptions.h"
#include "tools/simscheduler.h"

#include <QRandomGenerator>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace sim {

struct NetworkModule
{
    int deviceType = 0; // 0 anchor (RESP), 1 tag (INIT)
    quint16 mac = 0;
    qint32 biasCm = 0;
};

// The modules of a network: anchors first, then tags.
QVector<NetworkModule> networkModules(const SimOptions &options);
// "RESP 0x1001": the module's role and address.
QString networkModuleName(const NetworkModule &module);
// "path role mac" as the program prints it for each terminal, e.g. "/dev/pts/4 RESP 0x1001".
QString networkLine(const QString &path, const NetworkModule &module);

class NetworkSimCore
{
public:
    explicit NetworkSimCore(const SimOptions &options);

    int moduleCount() const { return int(m_modules.size()); }
    const NetworkModule &module(int index) const { return m_modules.at(index); }
    ModuleSimCore &core(int index) { return *m_cores.at(size_t(index)); }
    const ModuleSimCore &core(int index) const { return *m_cores.at(size_t(index)); }

    // Exchanges per second of one anchor-tag pair, and between its two ends' frames.
    double pairRateHz() const;

    // Makes the exchanges due by `elapsedNs`; an end whose module nobody listens to (listening[i]
    // false) reports nothing. With nobody listening at all, the exchanges due are never made.
    void produce(qint64 elapsedNs, const QVector<bool> &listening);

    // The true distance of the pair's last exchange (tests compare the reports with it).
    double trueDistanceCm(int anchor, int tag) const;
    // Exchanges made so far.
    quint64 exchanges() const { return m_scheduler.taken(); }

private:
    void exchange(quint64 index, const QVector<bool> &listening);
    uwb::RangingSample report(int self, int peer, const Measurement &m, quint8 frameCount);
    int pairIndex(int anchor, int tag) const { return tag * m_anchors + anchor; }

    SimOptions m_options;
    int m_anchors = 1;
    int m_tags = 1;
    QVector<NetworkModule> m_modules;
    std::vector<std::unique_ptr<ModuleSimCore>> m_cores;
    QRandomGenerator m_rng;
    MotionModel m_geometry; // one track per anchor-tag pair, as seen from the anchor
    MeasurementQuirks m_quirks;
    FrameScheduler m_scheduler;
    QVector<qint64> m_lastExchangeNs;
    QVector<quint8> m_tagCounters;
};

} // namespace sim
