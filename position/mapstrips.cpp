/*
 * Cuts a slanted segment into short pieces with a box each, and gathers boxes into a mask of
 * square tiles that is read back as rectangles without overlap. The mask keeps one byte per tile,
 * row after row: adding a box sets bytes, and reading joins neighbouring set bytes into runs and
 * equal rows into bands. The order of adding does not matter, since a set byte stays set.
 */
#include "position/mapstrips.h"

#include <QRectF>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace uwb {

QVector<QRect> segmentStripRects(const QPointF &a, const QPointF &b, double reach)
{
    QVector<QRect> out;
    reach = std::max(reach, 0.0);
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // The area of n pieces is n (s|c| + 2r)(s|s| + 2r) for pieces s long: least at
    // s = 2r / sqrt(|c s|), never shorter than the box's own side.
    int pieces = 1;
    if (length > 0 && std::isfinite(length)) {
        const double slant = std::abs(d.x() * d.y()) / (length * length);
        if (slant > 0) {
            // The floor of 1 keeps the divisor above 0 when the reach is 0. From (0, 0) to (100,
            // 100) with reach 4, slant is 0.5, best is about 11.3, and 141.4 / 11.3 rounds up to
            // 13 pieces.
            const double best = std::max(2 * reach / std::sqrt(slant), std::max(2 * reach, 1.0));
            pieces = int(std::clamp(std::ceil(length / best), 1.0, 4096.0));
        }
    }
    out.reserve(pieces);
    for (int i = 0; i < pieces; ++i) {
        const QPointF p = a + d * (double(i) / pieces);
        const QPointF q = i + 1 == pieces ? b : a + d * (double(i + 1) / pieces);
        const QRectF box = QRectF(p, q).normalized().adjusted(-reach, -reach, reach, reach);
        // Rounds outwards, so no partly covered pixel is lost.
        out.append(box.toAlignedRect());
    }
    return out;
}

} // namespace uwb

namespace uwb {

TileMask::TileMask(const QSize &area, int tile)
    : m_area(area.expandedTo(QSize(0, 0)))
    , m_tile(std::max(tile, 1))
{
    // Rounding up gives a partial last tile: a width of 100 with tiles of 16 makes 7 columns.
    m_columns = (m_area.width() + m_tile - 1) / m_tile;
    m_rows = (m_area.height() + m_tile - 1) / m_tile;
    m_marks.fill(0, m_columns * m_rows);
}

void TileMask::add(const QRect &box)
{
    const QRect cut = box.normalized() & QRect(QPoint(0, 0), m_area);
    if (cut.isEmpty())
        return;
    m_empty = false;
    const int left = cut.left() / m_tile;
    // right() is the last pixel inside, so this column belongs to the box and the fill ends one
    // past it.
    const int right = cut.right() / m_tile;
    for (int row = cut.top() / m_tile; row <= cut.bottom() / m_tile; ++row)
        std::fill(m_marks.begin() + row * m_columns + left, m_marks.begin() + row * m_columns + right + 1, quint8(1));
}

QVector<QRect> TileMask::rects() const
{
    QVector<QRect> out;
    if (m_empty)
        return out;
    const auto sameRow = [this](int a, int b) {
        return std::equal(m_marks.cbegin() + a * m_columns, m_marks.cbegin() + (a + 1) * m_columns,
                          m_marks.cbegin() + b * m_columns);
    };
    int row = 0;
    while (row < m_rows) {
        int last = row;
        while (last + 1 < m_rows && sameRow(row, last + 1))
            ++last;
        const int top = row * m_tile;
        const int bottom = std::min((last + 1) * m_tile, m_area.height());
        const quint8 *marks = m_marks.constData() + row * m_columns;
        for (int c = 0; c < m_columns;) {
            if (!marks[c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < m_columns && marks[end])
                ++end;
            const int x = c * m_tile;
            out.append(QRect(x, top, std::min(end * m_tile, m_area.width()) - x, bottom - top));
            c = end;
        }
        row = last + 1;
    }
    return out;
}

} // namespace uwb
