#pragma once

#include <QVector>

#include <deque>
#include <vector>

namespace uwb {

// The points a curve plot holds, with a per-pixel-column summary kept up to date as points are
// appended at the end and trimmed from the front. A dense window is drawn from the summary:
// per column its first, lowest, highest and last point, so the work of a frame follows the
// plot's width, not the history, and a new sample costs O(1).
// Columns are one pixel wide and anchored at time 0, so they stay valid while the window
// slides with the newest sample; a change of width or window rebuilds them once.
class PlotSeries
{
public:
    // Takes the common length of the two lists.
    void assign(const QVector<qint64> &times, const QVector<double> &values);
    void append(qint64 timeMs, double value);
    void removeFront(int count);
    void clear();

    int size() const { return int(m_times.size()); }
    bool isEmpty() const { return m_times.empty(); }
    qint64 time(int i) const { return m_times[std::size_t(i)]; }
    double value(int i) const { return m_values[std::size_t(i)]; }
    const std::deque<qint64> &times() const { return m_times; }
    const std::deque<double> &values() const { return m_values; }

    struct Visible
    {
        int first = -1;         // first visible index, -1 when empty
        qint64 startMs = 0;     // time at the left edge: newest time − window
        double lowest = 0.0;    // span of the visible values (NaN when one is NaN)
        double highest = 0.0;
        bool decimated = false; // true: draw the points listed in kept, else all from first
    };
    // The window ending at the newest point. A window holding more than four points per column
    // is decimated: the indices of the points to draw are put into kept, in order.
    Visible visible(int columns, int windowMs, std::vector<int> &kept);

    static constexpr int kPointsPerColumn = 4;

private:
    struct Column
    {
        qint64 key = 0;      // column number: time × columns ÷ window, rounded down
        qint64 firstSeq = 0; // sequence numbers of the column's first, lowest, highest, last point
        qint64 lowSeq = 0;
        qint64 highSeq = 0;
        qint64 lastSeq = 0;
        double low = 0.0;
        double high = 0.0;
        bool hasNaN = false;
    };
    qint64 keyOf(qint64 timeMs) const;
    void rebuild(int columns, int windowMs);
    void addToColumns(qint64 seq);
    Column summarize(qint64 fromSeq, qint64 toSeq) const;
    int indexOf(qint64 seq) const { return int(seq - m_frontSeq); }
    void spanOf(int first, Visible &v) const;

    std::deque<qint64> m_times;
    std::deque<double> m_values;
    qint64 m_frontSeq = 0; // sequence number of the first point

    std::deque<Column> m_columns;
    bool m_columnsValid = false;
    int m_columnCount = 0;
    int m_windowMs = 0;
};

} // namespace uwb
