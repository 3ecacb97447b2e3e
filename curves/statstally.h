#pragma once

// Exact figures of whole-unit values (centimetres, hundredths of a degree) in memory that grows
// with the number of distinct values, never with the number of values: a count per distinct
// value gives the order statistics exactly, integer sums give the mean and the spread.
//
// Values near each other (the usual case: one distance, one angle, with noise) are counted in
// one dense run of counters; values far outside it in an ordered map.

#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

namespace uwb {

struct SummaryStats;

__extension__ using StatsInt128 = __int128;

class StatsTally
{
public:
    void add(qint32 units)
    {
        ++m_count;
        m_sum += units;
        m_squares += qint64(units) * units;
        const qint64 at = qint64(units) - m_base;
        if (at >= 0 && at < qint64(m_dense.size()))
            ++m_dense[std::size_t(at)];
        else
            addOutside(units);
    }
    void clear();
    qint64 count() const { return m_count; }
    qint64 distinctValues() const;

    // The figures in units / scale (metres, degrees), the same as summarizeValues gives for the
    // values in that unit.
    SummaryStats summary(std::optional<double> reference, double scale = 100.0) const;

    // Every distinct value with its count, ascending.
    template <typename F>
    void forEach(F visit) const
    {
        auto sparse = m_sparse.cbegin();
        for (; sparse != m_sparse.cend() && sparse->first < m_base; ++sparse)
            visit(sparse->first, sparse->second);
        for (std::size_t i = 0; i < m_dense.size(); ++i) {
            if (m_dense[i] != 0)
                visit(qint32(m_base + qint64(i)), m_dense[i]);
        }
        for (; sparse != m_sparse.cend(); ++sparse)
            visit(sparse->first, sparse->second);
    }

private:
    void addOutside(qint32 units);
    // The value at rank k (0-based) of the values in ascending order.
    qint32 valueAtRank(qint64 k) const;

    qint64 m_base = 0; // value of m_dense[0]
    std::vector<qint64> m_dense;
    std::map<qint32, qint64> m_sparse; // values outside the dense run
    qint64 m_count = 0;
    StatsInt128 m_sum = 0;
    StatsInt128 m_squares = 0;
};

} // namespace uwb
