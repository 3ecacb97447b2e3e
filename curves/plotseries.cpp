/*
 * Stores a curve's points and picks the ones to draw for the window that ends at the newest.
 * Points are known internally by sequence number, which survives a front trim, and are turned into
 * indices only on access. The column summary is built by the first dense visible() call; from then
 * on append and removeFront keep it in step, until clear or another width or window makes it
 * stale. Sparse windows bypass it and are scanned directly.
 */
#include "curves/plotseries.h"

#include "curves/curvegeometry.h"

#include <algorithm>
#include <cmath>

namespace uwb {

void PlotSeries::assign(const QVector<qint64> &times, const QVector<double> &values)
{
    clear();
    const qsizetype n = std::min(times.size(), values.size());
    m_times.assign(times.cbegin(), times.cbegin() + n);
    m_values.assign(values.cbegin(), values.cbegin() + n);
}

void PlotSeries::clear()
{
    m_times.clear();
    m_values.clear();
    m_frontSeq = 0;
    m_columns.clear();
    m_columnsValid = false;
}

void PlotSeries::append(qint64 timeMs, double value)
{
    m_times.push_back(timeMs);
    m_values.push_back(value);
    // Before the first rebuild there is nothing to update; rebuild reads all the stored points
    // anyway.
    if (m_columnsValid)
        addToColumns(m_frontSeq + qint64(m_times.size()) - 1);
}

void PlotSeries::removeFront(int count)
{
    // A negative count removes nothing, and one beyond the size empties the series.
    const auto n = std::min<std::size_t>(std::size_t(std::max(count, 0)), m_times.size());
    if (n == 0)
        return;
    m_times.erase(m_times.begin(), m_times.begin() + std::ptrdiff_t(n));
    m_values.erase(m_values.begin(), m_values.begin() + std::ptrdiff_t(n));
    m_frontSeq += qint64(n);
    if (!m_columnsValid)
        return;
    while (!m_columns.empty() && m_columns.front().lastSeq < m_frontSeq)
        m_columns.pop_front();
    // A column cut in two is summarised again from its remaining points.
    if (!m_columns.empty() && m_columns.front().firstSeq < m_frontSeq) {
        // summarize leaves the key at 0, but addToColumns compares new points with it when this is
        // also the last column.
        const qint64 key = m_columns.front().key;
        m_columns.front() = summarize(m_frontSeq, m_columns.front().lastSeq);
        m_columns.front().key = key;
    }
}

qint64 PlotSeries::keyOf(qint64 timeMs) const
{
    // Columns are anchored at time 0, so the same point always falls into the same column
    // whatever the history; in double so that no time can overflow.
    const double key = std::floor(double(timeMs) * m_columnCount / m_windowMs);
    // Converting a double outside the range of qint64 is undefined, so the key is limited first.
    // As an example of the key, time 25 with 1000 columns over 10000 ms gives 2.5, hence column 2.
    return qint64(std::clamp(key, -9.0e18, 9.0e18));
}

// Both ends are inclusive and must still be stored. Strict comparisons keep the earliest of equal
// extremes. Comparisons with NaN are false, so a later NaN leaves low and high alone and shows
// only in hasNaN.
PlotSeries::Column PlotSeries::summarize(qint64 fromSeq, qint64 toSeq) const
{
    Column c;
    c.firstSeq = c.lowSeq = c.highSeq = fromSeq;
    c.lastSeq = toSeq;
    c.low = c.high = m_values[std::size_t(indexOf(fromSeq))];
    c.hasNaN = std::isnan(c.low);
    for (qint64 s = fromSeq + 1; s <= toSeq; ++s) {
        const double v = m_values[std::size_t(indexOf(s))];
        if (v < c.low) {
            c.low = v;
            c.lowSeq = s;
        }
        if (v > c.high) {
            c.high = v;
            c.highSeq = s;
        }
        c.hasNaN = c.hasNaN || std::isnan(v);
    }
    return c;
}

// Reads the point back from the lists, so it has to be stored before this call. Points must come
// in sequence order, as each one becomes the last of its column.
void PlotSeries::addToColumns(qint64 seq)
{
    const int i = indexOf(seq);
    const double v = m_values[std::size_t(i)];
    const qint64 key = keyOf(m_times[std::size_t(i)]);
    // Times run forward; a point that does not stays in the last column.
    if (m_columns.empty() || key > m_columns.back().key) {
        Column c;
        c.key = key;
        c.firstSeq = c.lowSeq = c.highSeq = c.lastSeq = seq;
        c.low = c.high = v;
        c.hasNaN = std::isnan(v);
        m_columns.push_back(c);
        return;
    }
    Column &c = m_columns.back();
    c.lastSeq = seq;
    if (v < c.low) {
        c.low = v;
        c.lowSeq = seq;
    }
    if (v > c.high) {
        c.high = v;
        c.highSeq = seq;
    }
    c.hasNaN = c.hasNaN || std::isnan(v);
}

// The column count and window are set before the loop because keyOf divides the time by them.
void PlotSeries::rebuild(int columns, int windowMs)
{
    m_columns.clear();
    m_columnCount = columns;
    m_windowMs = windowMs;
    m_columnsValid = true;
    for (qint64 s = m_frontSeq; s < m_frontSeq + qint64(m_times.size()); ++s)
        addToColumns(s);
}

void PlotSeries::spanOf(int first, Visible &v) const
{
    v.lowest = v.highest = m_values[std::size_t(first)];
    for (auto it = m_values.cbegin() + first; it != m_values.cend(); ++it) {
        // A NaN makes the span unusable, like an infinite value.
        if (std::isnan(*it)) {
            v.lowest = v.highest = *it;
            return;
        }
        v.lowest = std::min(v.lowest, *it);
        v.highest = std::max(v.highest, *it);
    }
}

PlotSeries::Visible PlotSeries::visible(int columns, int windowMs, std::vector<int> &kept)
{
    Visible v;
    if (m_times.empty() || columns <= 0 || windowMs <= 0)
        return v;
    v.startMs = timeBefore(m_times.back(), windowMs);
    v.first = firstVisibleIndex(m_times, windowMs);
    const int count = size() - v.first;
    // With 800 columns, up to 3200 visible points are drawn as they are.
    if (count <= kPointsPerColumn * columns) {
        spanOf(v.first, v);
        return v;
    }

    if (!m_columnsValid || m_columnCount != columns || m_windowMs != windowMs)
        rebuild(columns, windowMs);
    v.decimated = true;
    const qint64 firstSeq = m_frontSeq + v.first;
    // Binary search works here because lastSeq rises from column to column; it finds the first
    // column reaching into the window.
    auto col = std::lower_bound(m_columns.cbegin(), m_columns.cend(), firstSeq,
                                [](const Column &c, qint64 seq) { return c.lastSeq < seq; });
    bool nan = false;
    bool any = false;
    // Adds a column's points in drawing order without repeats, whichever extreme comes first. With
    // first 10, high 12, low 15 and last 15 it adds 10, 12 and 15. Indices are appended to what
    // kept already holds.
    const auto take = [&](const Column &c) {
        const qint64 a = std::min(c.lowSeq, c.highSeq);
        const qint64 b = std::max(c.lowSeq, c.highSeq);
        kept.push_back(indexOf(c.firstSeq));
        if (a != c.firstSeq)
            kept.push_back(indexOf(a));
        if (b != a)
            kept.push_back(indexOf(b));
        if (c.lastSeq != b)
            kept.push_back(indexOf(c.lastSeq));
        v.lowest = any ? std::min(v.lowest, c.low) : c.low;
        v.highest = any ? std::max(v.highest, c.high) : c.high;
        any = true;
        nan = nan || c.hasNaN;
    };
    // The column the window starts in is only partly visible.
    if (col != m_columns.cend() && col->firstSeq < firstSeq) {
        // Summarised on the side: the stored column must still cover its points left of the
        // window.
        take(summarize(firstSeq, col->lastSeq));
        ++col;
    }
    for (; col != m_columns.cend(); ++col)
        take(*col);
    // The result of std::min and std::max with a NaN depends on argument order, so the flag
    // decides instead.
    if (nan)
        v.lowest = v.highest = std::nan("");
    return v;
}

} // namespace uwb
