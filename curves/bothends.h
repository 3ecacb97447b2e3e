#pragma once

// Both ends of one anchor-tag pair: the anchor's and the tag's reports of the same exchanges,
// paired, and how far the two ends' distances differ. A difference neither end shows alone
// (antenna delay, calibration) shows up as the mean of tag - anchor.
//
// Pairing: by frame counter when both ends count the same exchange (the counters match and the
// matched reports arrive together: their receive times lie within half the ranging interval, or
// within kTransitSlackMs for two ports' different delivery); else by nearest receive time within
// half the ranging interval. Each report is used at most once. The ranging interval is estimated
// from the reports themselves (the span of one end over its number of reports).
//
// Which reports count: good CRC, error code 0, non-zero distance (the curves' own rule). At the
// anchor end: device_type 0, my_mac = anchor, peer_mac = tag; at the tag end: device_type != 0,
// my_mac = tag, peer_mac = anchor.
//
// Figures: pairs matched; mean and sample standard deviation (n - 1) of tag - anchor in metres;
// P95 of |tag - anchor| (linear interpolation between the closest ranks, as the ranging figures);
// mean of tag - anchor receive time in ms.
//
// Output, exactly as `kavrelo-cli compare` prints it: CSV with LF line ends, header
// "anchor,tag,pairs,mean_diff_m,std_diff_m,p95_abs_diff_m,mean_offset_ms", anchor and tag as
// "0x" + 4 upper-case hexadecimal digits, pairs an integer, metres with 4 decimals, ms with 1, an
// empty cell where a figure does not exist (any of 0 pairs, std of 1); rows sorted by anchor, tag.
// JSON: an array of objects with the same keys and order, anchor and tag as strings, pairs an
// integer, the figures as numbers rounded like the CSV cells, null where the CSV cell is empty.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace uwb {

struct RangingSample;

// One end's report of an exchange.
struct EndReport {
    qint64 timeMs = 0; // receive time, ms since the epoch
    qint32 distanceCm = 0;
    quint8 frameCount = 0;
};

enum class PairingRule { None, FrameCounter, ReceiveTime };
// "frame counter", "receive time", "none".
QString pairingRuleText(PairingRule rule);

struct EndPair {
    qint64 anchorTimeMs = 0;
    qint64 tagTimeMs = 0;
    qint32 anchorCm = 0;
    qint32 tagCm = 0;
};

struct BothEndsFigures {
    PairingRule rule = PairingRule::None;
    qint64 pairs = 0;
    // NaN where the figure does not exist.
    double meanDiffM = 0, stdDiffM = 0, p95AbsDiffM = 0, meanOffsetMs = 0;
    double intervalMs = 0; // the ranging interval the pairing assumed
};

struct BothEndsResult {
    BothEndsFigures figures;
    QVector<EndPair> pairs; // in the anchor end's time order
};

// Slack for the two ends' receive times when the counters pair them: two ports deliver the
// frames of one exchange this far apart at most.
constexpr qint64 kTransitSlackMs = 10;

// Pairs the two ends' reports (each in any order) and gives the figures.
BothEndsResult pairBothEnds(QVector<EndReport> anchorEnd, QVector<EndReport> tagEnd);
// The figures of pairs already made.
BothEndsFigures bothEndsFigures(const QVector<EndPair> &pairs);

struct BothEndsKey {
    quint16 anchor = 0;
    quint16 tag = 0;
    friend bool operator<(const BothEndsKey &a, const BothEndsKey &b)
    {
        return a.anchor != b.anchor ? a.anchor < b.anchor : a.tag < b.tag;
    }
    friend bool operator==(const BothEndsKey &a, const BothEndsKey &b)
    {
        return a.anchor == b.anchor && a.tag == b.tag;
    }
};

// Sorts counted reports by pair and end: feed it one source's samples at a time, or a live
// stream of every module's samples (then with a window, so it keeps the recent ones only).
class BothEndsCollector
{
public:
    // Keeps, at each end, the reports of the last `ms` before that end's newest (0: all).
    void setWindowMs(qint64 ms) { m_windowMs = ms; }
    // Returns whether the sample was counted.
    bool add(const RangingSample &sample, qint64 timeMs);
    void clear() { m_ends.clear(); }
    // Pairs with reports at both their ends, sorted.
    QList<BothEndsKey> pairsWithBothEnds() const;

    QList<BothEndsKey> anchorEnds() const; // pairs with reports at their anchor, sorted
    QList<BothEndsKey> tagEnds() const;
    QVector<EndReport> anchorEnd(const BothEndsKey &key) const;
    QVector<EndReport> tagEnd(const BothEndsKey &key) const;

private:
    struct Ends {
        BothEndsKey key;
        QVector<EndReport> atAnchor, atTag;
    };
    Ends *ends(const BothEndsKey &key);
    const Ends *find(const BothEndsKey &key) const;
    QList<Ends> m_ends; // sorted by key
    qint64 m_windowMs = 0;
};

struct BothEndsRow {
    BothEndsKey key;
    BothEndsFigures figures;
};

// Every pair with its anchor end in one source and its tag end in the other (either way round).
QList<BothEndsRow> compareSources(const BothEndsCollector &first, const BothEndsCollector &second);

QString bothEndsCsv(const QList<BothEndsRow> &rows);
QByteArray bothEndsJson(const QList<BothEndsRow> &rows);

} // namespace uwb
