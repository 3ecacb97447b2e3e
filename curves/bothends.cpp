#include "curves/bothends.h"
#include "link/hextext.h"

#include "curves/rangingstats.h"
#include "link/rangingsample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace uwb {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void sortByTime(QVector<EndReport> &v)
{
    const auto byTime = [](const EndReport &a, const EndReport &b) { return a.timeMs < b.timeMs; };
    if (std::is_sorted(v.cbegin(), v.cend(), byTime)) // a live stream comes in order
        return;
    std::stable_sort(v.begin(), v.end(), byTime);
}

// The mean spacing of one end's reports; NaN with fewer than two or no spread.
double spanInterval(const QVector<EndReport> &sorted)
{
    if (sorted.size() < 2 || sorted.constLast().timeMs <= sorted.constFirst().timeMs)
        return kNaN;
    return double(sorted.constLast().timeMs - sorted.constFirst().timeMs) / double(sorted.size() - 1);
}

double rangingInterval(const QVector<EndReport> &anchorEnd, const QVector<EndReport> &tagEnd)
{
    const double a = spanInterval(anchorEnd), t = spanInterval(tagEnd);
    if (std::isnan(a))
        return std::isnan(t) ? 0.0 : t;
    return std::isnan(t) ? a : std::min(a, t); // an end that lost reports looks slower
}

// The nearest unused report to `timeMs` among `indices` (ascending in time), or -1.
int nearestUnused(const QVector<EndReport> &reports, const std::vector<int> &indices, const std::vector<bool> &used,
                  qint64 timeMs)
{
    const auto at = std::lower_bound(indices.cbegin(), indices.cend(), timeMs,
                                     [&](int i, qint64 t) { return reports.at(i).timeMs < t; });
    int best = -1;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (auto it = at; it != indices.cend(); ++it) {
        if (!used[size_t(*it)]) {
            best = *it;
            bestGap = reports.at(*it).timeMs - timeMs;
            break;
        }
    }
    for (auto it = at; it != indices.cbegin();) {
        --it;
        if (!used[size_t(*it)]) {
            if (timeMs - reports.at(*it).timeMs < bestGap)
                best = *it;
            break;
        }
    }
    return best;
}

// Pairs each tag report with the nearest unused anchor report among the candidates `bucketOf`
// gives, when within `toleranceMs`.
template <typename Bucket>
QVector<EndPair> pairNearest(const QVector<EndReport> &anchorEnd, const QVector<EndReport> &tagEnd,
                             double toleranceMs, Bucket bucketOf, const std::vector<std::vector<int>> &buckets)
{
    QVector<EndPair> pairs;
    std::vector<bool> used(size_t(anchorEnd.size()), false);
    for (const EndReport &t : tagEnd) {
        const int a = nearestUnused(anchorEnd, buckets[bucketOf(t)], used, t.timeMs);
        if (a < 0 || double(std::abs(t.timeMs - anchorEnd.at(a).timeMs)) > toleranceMs)
            continue;
        used[size_t(a)] = true;
        const EndReport &r = anchorEnd.at(a);
        pairs.append({r.timeMs, t.timeMs, r.distanceCm, t.distanceCm});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const EndPair &x, const EndPair &y) { return x.anchorTimeMs < y.anchorTimeMs; });
    return pairs;
}

double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no negative zero
}

QString cell(double v, int decimals)
{
    return std::isfinite(v) ? QString::number(rounded(v, decimals), 'f', decimals) : QString();
}

QJsonValue jsonNumber(double v, int decimals)
{
    return std::isfinite(v) ? QJsonValue(rounded(v, decimals)) : QJsonValue(QJsonValue::Null);
}

constexpr int kMetreDecimals = 4;
constexpr int kMsDecimals = 1;

} // namespace

QString pairingRuleText(PairingRule rule)
{
    switch (rule) {
    case PairingRule::FrameCounter:
        return QStringLiteral("frame counter");
    case PairingRule::ReceiveTime:
        return QStringLiteral("receive time");
    case PairingRule::None:
        break;
    }
    return QStringLiteral("none");
}

BothEndsFigures bothEndsFigures(const QVector<EndPair> &pairs)
{
    BothEndsFigures f;
    f.pairs = pairs.size();
    if (pairs.isEmpty()) {
        f.meanDiffM = f.stdDiffM = f.p95AbsDiffM = f.meanOffsetMs = kNaN;
        return f;
    }
    std::vector<double> diffs, absDiffs;
    diffs.reserve(size_t(pairs.size()));
    absDiffs.reserve(size_t(pairs.size()));
    double offsets = 0;
    for (const EndPair &p : pairs) {
        const double d = (double(p.tagCm) - double(p.anchorCm)) / 100.0;
        diffs.push_back(d);
        absDiffs.push_back(std::abs(d));
        offsets += double(p.tagTimeMs - p.anchorTimeMs);
    }
    const SummaryStats diff = summarizeValues(diffs);
    f.meanDiffM = diff.mean;
    f.stdDiffM = diff.stdDev;
    f.p95AbsDiffM = summarizeValues(absDiffs).p95;
    f.meanOffsetMs = offsets / double(pairs.size());
    return f;
}

BothEndsResult pairBothEnds(QVector<EndReport> anchorEnd, QVector<EndReport> tagEnd)
{
    sortByTime(anchorEnd);
    sortByTime(tagEnd);
    const double interval = rangingInterval(anchorEnd, tagEnd);
    const double half = interval / 2.0;

    BothEndsResult result;
    // By counter: the same count arriving together at both ports.
    std::vector<std::vector<int>> byCounter(256);
    for (int i = 0; i < anchorEnd.size(); ++i)
        byCounter[anchorEnd.at(i).frameCount].push_back(i);
    QVector<EndPair> pairs = pairNearest(
        anchorEnd, tagEnd, std::max(half, double(kTransitSlackMs)),
        [](const EndReport &t) { return size_t(t.frameCount); }, byCounter);
    const qint64 fewer = std::min(anchorEnd.size(), tagEnd.size());
    PairingRule rule = PairingRule::FrameCounter;
    if (pairs.isEmpty() || 2 * qint64(pairs.size()) < fewer) {
        // The counters count different things: the nearest report in time within half an interval.
        std::vector<std::vector<int>> all(1);
        all[0].resize(size_t(anchorEnd.size()));
        for (int i = 0; i < anchorEnd.size(); ++i)
            all[0][size_t(i)] = i;
        pairs = pairNearest(anchorEnd, tagEnd, half, [](const EndReport &) { return size_t(0); }, all);
        rule = pairs.isEmpty() ? PairingRule::None : PairingRule::ReceiveTime;
    }
    result.figures = bothEndsFigures(pairs);
    result.figures.rule = rule;
    result.figures.intervalMs = interval;
    result.pairs = std::move(pairs);
    return result;
}

BothEndsCollector::Ends *BothEndsCollector::ends(const BothEndsKey &key)
{
    auto it = std::lower_bound(m_ends.begin(), m_ends.end(), key,
                               [](const Ends &e, const BothEndsKey &k) { return e.key < k; });
    if (it == m_ends.end() || !(it->key == key))
        it = m_ends.insert(it, Ends{key, {}, {}});
    return &*it;
}

const BothEndsCollector::Ends *BothEndsCollector::find(const BothEndsKey &key) const
{
    const auto it = std::lower_bound(m_ends.cbegin(), m_ends.cend(), key,
                                     [](const Ends &e, const BothEndsKey &k) { return e.key < k; });
    return it != m_ends.cend() && it->key == key ? &*it : nullptr;
}

bool BothEndsCollector::add(const RangingSample &s, qint64 timeMs)
{
    if (!s.crcOk || s.errorCode != 0 || s.distanceCm == 0)
        return false;
    const bool atAnchor = s.deviceType == 0;
    const BothEndsKey key{atAnchor ? s.myMac : s.peerMac, atAnchor ? s.peerMac : s.myMac};
    QVector<EndReport> &end = atAnchor ? ends(key)->atAnchor : ends(key)->atTag;
    end.append({timeMs, s.distanceCm, s.frameCount});
    // Cut a sixteenth of the window at a time, so trimming costs little per report.
    if (m_windowMs > 0 && timeMs - end.constFirst().timeMs > m_windowMs + m_windowMs / 16) {
        const qint64 oldest = timeMs - m_windowMs;
        const auto keep = std::find_if(end.cbegin(), end.cend(), [&](const EndReport &r) { return r.timeMs >= oldest; });
        end.erase(end.cbegin(), keep);
    }
    return true;
}

QList<BothEndsKey> BothEndsCollector::pairsWithBothEnds() const
{
    QList<BothEndsKey> keys;
    for (const Ends &e : m_ends)
        if (!e.atAnchor.isEmpty() && !e.atTag.isEmpty())
            keys.append(e.key);
    return keys;
}

QList<BothEndsKey> BothEndsCollector::anchorEnds() const
{
    QList<BothEndsKey> keys;
    for (const Ends &e : m_ends)
        if (!e.atAnchor.isEmpty())
            keys.append(e.key);
    return keys;
}

QList<BothEndsKey> BothEndsCollector::tagEnds() const
{
    QList<BothEndsKey> keys;
    for (const Ends &e : m_ends)
        if (!e.atTag.isEmpty())
            keys.append(e.key);
    return keys;
}

QVector<EndReport> BothEndsCollector::anchorEnd(const BothEndsKey &key) const
{
    const Ends *e = find(key);
    return e ? e->atAnchor : QVector<EndReport>{};
}

QVector<EndReport> BothEndsCollector::tagEnd(const BothEndsKey &key) const
{
    const Ends *e = find(key);
    return e ? e->atTag : QVector<EndReport>{};
}

QList<BothEndsRow> compareSources(const BothEndsCollector &first, const BothEndsCollector &second)
{
    QList<BothEndsRow> rows;
    const std::array<std::pair<const BothEndsCollector *, const BothEndsCollector *>, 2> ways{
        {{&first, &second}, {&second, &first}}};
    for (const auto &[anchors, tags] : ways) {
        const QList<BothEndsKey> tagKeys = tags->tagEnds();
        for (const BothEndsKey &key : anchors->anchorEnds()) {
            if (!tagKeys.contains(key))
                continue;
            const auto done = std::find_if(rows.cbegin(), rows.cend(), [&](const BothEndsRow &r) { return r.key == key; });
            if (done != rows.cend())
                continue; // both sources hold both ends: the first way round counts
            rows.append({key, pairBothEnds(anchors->anchorEnd(key), tags->tagEnd(key)).figures});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const BothEndsRow &a, const BothEndsRow &b) { return a.key < b.key; });
    return rows;
}

QString bothEndsCsv(const QList<BothEndsRow> &rows)
{
    QString text = QStringLiteral("anchor,tag,pairs,mean_diff_m,std_diff_m,p95_abs_diff_m,mean_offset_ms\n");
    for (const BothEndsRow &r : rows) {
        const BothEndsFigures &f = r.figures;
        text += QStringList{hextext::shortAddressText(r.key.anchor), hextext::shortAddressText(r.key.tag), QString::number(f.pairs),
                            cell(f.meanDiffM, kMetreDecimals), cell(f.stdDiffM, kMetreDecimals),
                            cell(f.p95AbsDiffM, kMetreDecimals), cell(f.meanOffsetMs, kMsDecimals)}
                    .join(QLatin1Char(','))
                + QLatin1Char('\n');
    }
    return text;
}

QByteArray bothEndsJson(const QList<BothEndsRow> &rows)
{
    QJsonArray array;
    for (const BothEndsRow &r : rows) {
        const BothEndsFigures &f = r.figures;
        array.append(QJsonObject{{QStringLiteral("anchor"), hextext::shortAddressText(r.key.anchor)},
                                 {QStringLiteral("tag"), hextext::shortAddressText(r.key.tag)},
                                 {QStringLiteral("pairs"), f.pairs},
                                 {QStringLiteral("mean_diff_m"), jsonNumber(f.meanDiffM, kMetreDecimals)},
                                 {QStringLiteral("std_diff_m"), jsonNumber(f.stdDiffM, kMetreDecimals)},
                                 {QStringLiteral("p95_abs_diff_m"), jsonNumber(f.p95AbsDiffM, kMetreDecimals)},
                                 {QStringLiteral("mean_offset_ms"), jsonNumber(f.meanOffsetMs, kMsDecimals)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace uwb
