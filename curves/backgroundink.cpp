#include "curves/backgroundink.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace uwb {
namespace {
// Runs of ink closer than this are one: a copy call costs more than a few pixels.
constexpr int kJoinGap = 8;

using Runs = QVector<std::pair<int, int>>; // [from, to) columns

Runs rowRuns(const QRgb *line, int width, QRgb plain)
{
    // Plain stretches are skipped eight pixels at a time: most of a background is plain.
    QRgb plainChunk[8];
    std::fill(std::begin(plainChunk), std::end(plainChunk), plain);
    Runs runs;
    for (int x = 0; x < width; ++x) {
        while (x + 8 <= width && std::memcmp(line + x, plainChunk, sizeof plainChunk) == 0)
            x += 8;
        if (x >= width)
            break;
        if (line[x] == plain)
            continue;
        int end = x + 1;
        while (end < width && line[end] != plain)
            ++end;
        if (!runs.isEmpty() && x - runs.last().second < kJoinGap)
            runs.last().second = end;
        else
            runs.append({x, end});
        x = end;
    }
    return runs;
}
} // namespace

QVector<QRect> inkRects(const QImage &image, QRgb plain)
{
    QVector<QRect> out;
    if (image.depth() != 32)
        return out;
    // Compared as stored: a premultiplied opaque colour is stored as it is.
    const QRgb stored = (image.format() == QImage::Format_RGB32 ? (plain | 0xff000000u) : plain);
    Runs band;
    int bandTop = 0;
    const auto closeBand = [&](int y) {
        for (const auto &run : std::as_const(band))
            out.append(QRect(run.first, bandTop, run.second - run.first, y - bandTop));
    };
    for (int y = 0; y < image.height(); ++y) {
        const Runs runs = rowRuns(reinterpret_cast<const QRgb *>(image.constScanLine(y)), image.width(), stored);
        if (runs == band)
            continue;
        closeBand(y);
        band = runs;
        bandTop = y;
    }
    closeBand(image.height());
    return out;
}

} // namespace uwb
