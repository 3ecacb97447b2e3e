#include "curves/curvehistory.h"

#include "link/rangingsample.h"

#include <algorithm>

namespace uwb {

CurveFiled CurveHistory::add(quint16 module, const RangingSample &sample, qint64 timeMs)
{
    const quint16 anchor = anchorIdOf(sample);
    // An initiator's peer is the anchor itself: its whole-anchor series is already its one tag's.
    const int tag = sample.peerMac != anchor ? int(sample.peerMac) : CurveKey::kWholeAnchor;
    AnchorSeries &at = m_anchors[anchorKey(module, anchor)];
    if (tag < 0)
        at.ownTag = sample.myMac;
    return file(at, {module, anchor, tag}, timeMs, sample.distanceCm, sample.angleRespAzimuth,
                sample.angleRespElevation, sample.angleInitAzimuth, sample.angleInitElevation);
}

CurveFiled CurveHistory::append(const CurveKey &key, qint64 timeMs, int distanceCm, int respAzimuth,
                                int respElevation, int initAzimuth, int initElevation)
{
    return file(m_anchors[anchorKey(key.module, key.anchor)], key, timeMs, distanceCm, respAzimuth, respElevation,
                initAzimuth, initElevation);
}

CurveFiled CurveHistory::file(AnchorSeries &at, const CurveKey &key, qint64 timeMs, int distanceCm, int respAzimuth,
                              int respElevation, int initAzimuth, int initElevation)
{
    CurveFiled filed{key, false};
    if (at.series.isEmpty()) {
        noteModule(key.module);
        filed.newSeries = key.tag < 0;
    }
    at.series.append(timeMs, distanceCm, respAzimuth, respElevation, initAzimuth, initElevation);
    if (key.tag < 0)
        return filed;
    CurveSeries &tag = m_tags[tagKey(key.module, key.anchor, quint16(key.tag))];
    filed.newSeries = tag.isEmpty();
    tag.append(timeMs, distanceCm, respAzimuth, respElevation, initAzimuth, initElevation);
    return filed;
}

void CurveHistory::noteModule(quint16 module)
{
    const auto at = std::lower_bound(m_modules.begin(), m_modules.end(), module);
    if (at == m_modules.end() || *at != module)
        m_modules.insert(at, module);
}

const CurveSeries *CurveHistory::series(const CurveKey &key) const
{
    if (key.tag < 0) {
        const auto it = m_anchors.constFind(anchorKey(key.module, key.anchor));
        return it == m_anchors.constEnd() || it->series.isEmpty() ? nullptr : &it->series;
    }
    const auto it = m_tags.constFind(tagKey(key.module, key.anchor, quint16(key.tag)));
    return it == m_tags.constEnd() ? nullptr : &it.value();
}

const CurveSeries *CurveHistory::firstSeries(quint16 anchor, int tag) const
{
    for (const quint16 module : m_modules) {
        if (const CurveSeries *s = series({module, anchor, tag}))
            return s;
    }
    return nullptr;
}

QList<quint16> CurveHistory::modulesOf(quint16 anchor) const
{
    QList<quint16> modules;
    for (const quint16 module : m_modules) {
        if (series({module, anchor, CurveKey::kWholeAnchor}))
            modules.append(module);
    }
    return modules;
}

QList<quint16> CurveHistory::tags(quint16 module, quint16 anchor) const
{
    QList<quint16> tags;
    const quint64 prefix = tagKey(module, anchor, 0);
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it) {
        if ((it.key() & ~quint64(0xffff)) == prefix)
            tags.append(quint16(it.key() & 0xffff));
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

int CurveHistory::ownTag(quint16 module, quint16 anchor) const
{
    const auto it = m_anchors.constFind(anchorKey(module, anchor));
    return it == m_anchors.constEnd() ? -1 : it->ownTag;
}

void CurveHistory::removeAnchor(quint16 anchor)
{
    for (const quint16 module : std::as_const(m_modules)) {
        const auto it = m_anchors.find(anchorKey(module, anchor));
        if (it != m_anchors.end())
            it->series = CurveSeries();
    }
    m_tags.removeIf([anchor](const QHash<quint64, CurveSeries>::iterator &it) {
        return quint16(it.key() >> 16) == anchor;
    });
}

void CurveHistory::clear()
{
    m_anchors.clear();
    m_tags.clear();
    m_modules.clear();
}

} // namespace uwb
