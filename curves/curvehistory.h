#pragma once

// The curve page's history: the recent samples of every series it can show, in the order they
// came, each series trimmed on its own (CurveSeries: 30,000 points, 5 minutes before its newest).
// A series is named by the module that received its samples, their anchor and their tag:
// - (module, anchor, kWholeAnchor): every sample of the anchor at that module;
// - (module, anchor, tag): the samples of one tag of it, kept beside the whole anchor's when the
//   module is the anchor (a responder) and so sees several tags.
// An initiator's samples have the anchor as their peer and no tag of their own beyond the module
// itself: their whole-anchor series is that one tag's (ownTag names it).
// Keeping modules apart keeps both ends of one anchor–tag pair (an anchor's module and a tag's
// module open together) in series of their own.

#include "curves/curveseries.h"

#include <QHash>
#include <QList>

namespace uwb {

struct RangingSample;

struct CurveKey {
    static constexpr int kWholeAnchor = -1;

    quint16 module = 0;
    quint16 anchor = 0;
    int tag = kWholeAnchor; // a tag's MAC, or kWholeAnchor

    friend bool operator==(const CurveKey &a, const CurveKey &b)
    {
        return a.module == b.module && a.anchor == b.anchor && a.tag == b.tag;
    }
    friend bool operator!=(const CurveKey &a, const CurveKey &b) { return !(a == b); }
    // By module, anchor, then tag (the whole anchor first).
    friend bool operator<(const CurveKey &a, const CurveKey &b)
    {
        if (a.module != b.module)
            return a.module < b.module;
        return a.anchor != b.anchor ? a.anchor < b.anchor : a.tag < b.tag;
    }
};

// Where a sample went: its key (the tag's, or kWholeAnchor for an initiator's sample), and whether
// that series began with it, so a viewer lists a new series without searching its own list.
struct CurveFiled {
    CurveKey key;
    bool newSeries = false;
};

class CurveHistory
{
public:
    // Files one sample of `module` (the curves' sample rule already applied) under its anchor and,
    // from a responder, its tag.
    CurveFiled add(quint16 module, const RangingSample &sample, qint64 timeMs);
    // The same by its values: the whole anchor's series and, for key.tag >= 0, the tag's.
    CurveFiled append(const CurveKey &key, qint64 timeMs, int distanceCm, int respAzimuth, int respElevation,
                      int initAzimuth, int initElevation);

    // Null when the series holds nothing.
    const CurveSeries *series(const CurveKey &key) const;
    // The anchor's (or its tag's) series of the first module (lowest id) that holds one.
    const CurveSeries *firstSeries(quint16 anchor, int tag = CurveKey::kWholeAnchor) const;
    // Every module with a series, ascending.
    const QList<quint16> &modules() const { return m_modules; }
    int moduleCount() const { return int(m_modules.size()); }
    // The modules holding the anchor, ascending.
    QList<quint16> modulesOf(quint16 anchor) const;
    // The tags of the anchor at the module, ascending.
    QList<quint16> tags(quint16 module, quint16 anchor) const;
    // An initiator module's own MAC, the tag of its samples; -1 when not known.
    int ownTag(quint16 module, quint16 anchor) const;

    // Drops the anchor's series at every module (its tags' too); the modules and their own MACs
    // stay known.
    void removeAnchor(quint16 anchor);
    void clear();

private:
    static quint32 anchorKey(quint16 module, quint16 anchor) { return (quint32(module) << 16) | anchor; }
    static quint64 tagKey(quint16 module, quint16 anchor, quint16 tag)
    {
        return (quint64(module) << 32) | (quint64(anchor) << 16) | tag;
    }
    struct AnchorSeries;
    CurveFiled file(AnchorSeries &at, const CurveKey &key, qint64 timeMs, int distanceCm, int respAzimuth,
                    int respElevation, int initAzimuth, int initElevation);
    void noteModule(quint16 module);

    // An anchor at a module: its series (empty once removed) and, from an initiator, the module's
    // own MAC beside it, so a sample costs one lookup.
    struct AnchorSeries {
        CurveSeries series;
        int ownTag = -1;
    };
    QHash<quint32, AnchorSeries> m_anchors; // by anchorKey
    QHash<quint64, CurveSeries> m_tags;     // by tagKey
    QList<quint16> m_modules;
};

} // namespace uwb
