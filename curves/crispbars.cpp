#include "curves/crispbars.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cmath>
#include <vector>

namespace uwb {
namespace {

// A bounding box larger than this (a plot far beyond any screen) is filled bar by bar.
constexpr qint64 kMaxMaskPixels = qint64(1) << 26;

struct ColumnSpan
{
    int x;
    int top;
    int bottom; // one past the last row
    bool operator<(const ColumnSpan &o) const { return x != o.x ? x < o.x : top < o.top; }
};

int pixelEdge(qreal v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

QRect crispBarPixels(const QRectF &bar)
{
    const QRectF r = bar.normalized();
    const int left = pixelEdge(r.left());
    const int top = pixelEdge(r.top());
    return QRect(left, top, pixelEdge(r.right()) - left, pixelEdge(r.bottom()) - top);
}

QVector<QRect> crispBarFill(const QVector<QRectF> &bars)
{
    QVector<QRect> out;
    std::vector<ColumnSpan> spans;
    QRect box;
    for (const QRectF &bar : bars) {
        const QRect r = crispBarPixels(bar);
        if (r.isEmpty())
            continue;
        box = box.united(r);
        for (int x = r.left(); x <= r.right(); ++x)
            spans.push_back({x, r.top(), r.bottom() + 1});
    }
    if (spans.empty())
        return out;
    const int width = box.width();
    const int height = box.height();
    if (qint64(width) * height > kMaxMaskPixels) {
        for (const QRectF &bar : bars) {
            const QRect r = crispBarPixels(bar);
            if (!r.isEmpty())
                out.append(r);
        }
        return out;
    }

    // Each column's spans merged into disjoint ones; a span then toggles its column's bit on the
    // row where it starts and on the row after it, so a running XOR down the rows gives each
    // row's coverage.
    std::sort(spans.begin(), spans.end());
    const int words = (width + 63) / 64;
    std::vector<quint64> toggles(std::size_t(height + 1) * std::size_t(words), 0);
    const auto toggle = [&](int x, int y) {
        const int col = x - box.left();
        toggles[std::size_t(y - box.top()) * std::size_t(words) + std::size_t(col / 64)] ^= quint64(1) << (col % 64);
    };
    for (std::size_t i = 0; i < spans.size();) {
        const int x = spans[i].x;
        int top = spans[i].top;
        int bottom = spans[i].bottom;
        for (++i; i < spans.size() && spans[i].x == x; ++i) {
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

    // Rows with the same coverage form a band; each of a band's runs is one rectangle.
    std::vector<quint64> row(std::size_t(words), 0);
    std::vector<quint64> next(std::size_t(words), 0);
    int bandTop = 0;
    const auto emitBand = [&](int bandBottom) {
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
                const quint64 rest = ~row[std::size_t(end / 64)] >> (end % 64);
                const int ones = rest == 0 ? 64 - end % 64 : qCountTrailingZeroBits(rest);
                end += ones;
                if (rest != 0)
                    break;
            }
            end = std::min(end, width);
            out.append(QRect(box.left() + col, box.top() + bandTop, end - col, bandBottom - bandTop));
            col = end;
        }
    };
    for (int y = 0; y <= height; ++y) {
        const quint64 *t = toggles.data() + std::size_t(y) * std::size_t(words);
        bool changed = false;
        for (int k = 0; k < words; ++k) {
            next[std::size_t(k)] = row[std::size_t(k)] ^ t[k];
            changed = changed || t[k] != 0;
        }
        if (!changed)
            continue;
        emitBand(y);
        row.swap(next);
        bandTop = y;
    }
    return out;
}

} // namespace uwb
