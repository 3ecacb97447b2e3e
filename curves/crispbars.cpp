/*
 * Turns bars with fractional edges into whole pixels, either as a list of rectangles or written
 * straight into a pixel buffer. crispBarPixels holds the one rounding rule, and the bounds, the
 * fill and the paint all go through it, so they agree on which pixels a bar covers. Fill and paint
 * both build a coverage of all bars first and walk it downwards from the top of its box, since a
 * row's coverage depends on the rows above it. Nothing is kept between calls.
 */
#include "curves/crispbars.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cmath>
#include <vector>

namespace uwb {
namespace {

// A bounding box larger than this (a plot far beyond any screen) is filled bar by bar.
constexpr qint64 kMaxMaskPixels = qint64(1) << 26;

// The rows one bar covers in one column. Sorting by column and then by top lets coverageOf merge
// the spans in a single pass.
struct ColumnSpan
{
    int x;
    int top;
    int bottom; // one past the last row
    bool operator<(const ColumnSpan &o) const { return x != o.x ? x < o.x : top < o.top; }
};

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3, so
// bars would be rounded differently left and right of 0.
int pixelEdge(qreal v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

// Rounds the edges and not the width, so bars that meet stay joined: 0 to 2.5 and 2.5 to 5 become
// columns 0 to 2 and 3 to 4. A bar from 1.1 to 1.4 has both edges at 1 and comes out empty.
QRect crispBarPixels(const QRectF &bar)
{
    const QRectF r = bar.normalized();
    const int left = pixelEdge(r.left());
    const int top = pixelEdge(r.top());
    return QRect(left, top, pixelEdge(r.right()) - left, pixelEdge(r.bottom()) - top);
}

namespace {

// The union of the bars' pixels as row toggles: each column's spans merged into disjoint ones;
// a span toggles its column's bit on the row where it starts and on the row after it, so a
// running XOR down the rows gives each row's coverage.
struct Coverage
{
    QRect box;
    int words = 0;
    std::vector<quint64> toggles; // (box.height() + 1) rows of `words` words
    bool tooLarge = false;        // box beyond kMaxMaskPixels: no toggles
};

Coverage coverageOf(const QVector<QRectF> &bars)
{
    Coverage c;
    std::vector<ColumnSpan> spans;
    for (const QRectF &bar : bars) {
        const QRect r = crispBarPixels(bar);
        if (r.isEmpty())
            continue;
        c.box = c.box.united(r);
        for (int x = r.left(); x <= r.right(); ++x)
            spans.push_back({x, r.top(), r.bottom() + 1});
    }
    if (spans.empty())
        return c;
    if (qint64(c.box.width()) * c.box.height() > kMaxMaskPixels) {
        c.tooLarge = true;
        return c;
    }
    std::sort(spans.begin(), spans.end());
    c.words = (c.box.width() + 63) / 64;
    c.toggles.assign(std::size_t(c.box.height() + 1) * std::size_t(c.words), 0);
    const auto toggle = [&](int x, int y) {
        const int col = x - c.box.left();
        c.toggles[std::size_t(y - c.box.top()) * std::size_t(c.words) + std::size_t(col / 64)] ^= quint64(1) << (col % 64);
    };
    for (std::size_t i = 0; i < spans.size();) {
        const int x = spans[i].x;
        int top = spans[i].top;
        int bottom = spans[i].bottom;
        for (++i; i < spans.size() && spans[i].x == x; ++i) {
            // Within a column, [2, 6) and [4, 9) merge to [2, 9), while [12, 15) starts a new
            // span, giving toggles at rows 2, 9, 12 and 15. Left unmerged, the overlap would
            // cancel itself in the XOR and show as a hole.
            if (spans[i].top > bottom) {
                toggle(x, top);
                toggle(x, bottom);
                top = spans[i].top;
            }
            bottom = std::max(bottom, spans[i].bottom);
        }
        toggle(x, top);
        toggle(x, bottom);
    }
    return c;
}

// Calls run(col, end) for each run of set bits in `row` (columns 0 … width − 1), left to right.
template <class Run>
void forEachRun(const std::vector<quint64> &row, int width, Run run)
{
    int col = 0;
    while (col < width) {
        const quint64 w = row[std::size_t(col / 64)] >> (col % 64);
        if (w == 0) {
            col = (col / 64 + 1) * 64;
            continue;
        }
        col += qCountTrailingZeroBits(w);
        int end = col;
        while (end < width) {
            // Inverted, so the lowest set bit marks the end of the run. Zero means the word is
            // ones up to its end, and the run may go on in the next word.
            const quint64 rest = ~row[std::size_t(end / 64)] >> (end % 64);
            const int ones = rest == 0 ? 64 - end % 64 : qCountTrailingZeroBits(rest);
            end += ones;
            if (rest != 0)
                break;
        }
        end = std::min(end, width);
        run(col, end);
        col = end;
    }
}

} // namespace

QRect crispBarBounds(const QVector<QRectF> &bars)
{
    QRect box;
    for (const QRectF &bar : bars) {
        const QRect r = crispBarPixels(bar);
        if (!r.isEmpty())
            box = box.united(r);
    }
    return box;
}

// A negative maxRects means no limit. Going over the limit gives an empty list, the same as bars
// without pixels; crispBarBounds tells the two apart.
QVector<QRect> crispBarFill(const QVector<QRectF> &bars, int maxRects)
{
    QVector<QRect> out;
    const Coverage c = coverageOf(bars);
    if (c.box.isEmpty())
        return out;
    if (c.tooLarge) {
        for (const QRectF &bar : bars) {
            const QRect r = crispBarPixels(bar);
            if (!r.isEmpty())
                out.append(r);
        }
        return out;
    }

    // Rows with the same coverage form a band; each of a band's runs is one rectangle.
    const int width = c.box.width();
    const int height = c.box.height();
    std::vector<quint64> row(std::size_t(c.words), 0);
    std::vector<quint64> next(std::size_t(c.words), 0);
    int bandTop = 0;
    bool overflow = false;
    // Goes one row past the box, where the last toggles close the final band. With columns 0-1
    // covered on rows 0-3 and columns 2-3 on rows 2-3, the change at y = 2 emits a 2x2 rectangle
    // and the one at y = 4 emits a 4x2 rectangle from row 2.
    for (int y = 0; y <= height && !overflow; ++y) {
        const quint64 *t = c.toggles.data() + std::size_t(y) * std::size_t(c.words);
        bool changed = false;
        for (int k = 0; k < c.words; ++k) {
            next[std::size_t(k)] = row[std::size_t(k)] ^ t[k];
            changed = changed || t[k] != 0;
        }
        if (!changed)
            continue;
        forEachRun(row, width, [&](int col, int end) {
            out.append(QRect(c.box.left() + col, c.box.top() + bandTop, end - col, y - bandTop));
        });
        overflow = maxRects >= 0 && out.size() > maxRects;
        row.swap(next);
        bandTop = y;
    }
    if (overflow)
        out.clear();
    return out;
}

// `pixels` points at the top left pixel of `target`, and `stride` counts 32-bit pixels, not bytes.
// The value is stored without blending, so painting a pixel twice changes nothing.
void crispBarPaint(const QVector<QRectF> &bars, quint32 *pixels, qsizetype stride, const QRect &target, quint32 value)
{
    const Coverage c = coverageOf(bars);
    const QRect area = c.box & target;
    if (area.isEmpty())
        return;
    if (c.tooLarge) {
        for (const QRectF &bar : bars) {
            const QRect r = crispBarPixels(bar) & target;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                quint32 *line = pixels + qsizetype(y - target.top()) * stride - target.left();
                std::fill(line + r.left(), line + r.right() + 1, value);
            }
        }
        return;
    }
    const int width = c.box.width();
    std::vector<quint64> row(std::size_t(c.words), 0);
    // Starts at the top of the box even when the target begins lower, because the toggles of the
    // skipped rows are needed for the first visible one.
    for (int y = c.box.top(); y <= area.bottom(); ++y) {
        const quint64 *t = c.toggles.data() + std::size_t(y - c.box.top()) * std::size_t(c.words);
        for (int k = 0; k < c.words; ++k)
            row[std::size_t(k)] ^= t[k];
        if (y < area.top())
            continue;
        quint32 *line = pixels + qsizetype(y - target.top()) * stride - target.left();
        forEachRun(row, width, [&](int col, int end) {
            const int from = std::max(c.box.left() + col, area.left());
            const int to = std::min(c.box.left() + end, area.right() + 1);
            if (from < to)
                std::fill(line + from, line + to, value);
        });
    }
}

} // namespace uwb
