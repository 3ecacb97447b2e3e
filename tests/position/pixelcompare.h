#pragma once

// Compares two pictures of the same widget drawn two ways.

#include <QImage>

#include <algorithm>
#include <cstdlib>

// The largest difference of one colour channel over all pixels; -1 when the sizes differ.
inline int maxChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}

// Pixels that differ at all.
inline int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            count += p[col] != q[col] ? 1 : 0;
    }
    return count;
}

// Pixels of `a` whose colour (every channel within `tolerance`) is at no pixel of `b` within one
// pixel of the same place; -1 when the sizes differ. Zero both ways: each picture is the other
// within a pixel.
inline int pixelsNotWithinOnePixel(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    const auto near = [tolerance](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
               && std::abs(qBlue(p) - qBlue(q)) <= tolerance && std::abs(qAlpha(p) - qAlpha(q)) <= tolerance;
    };
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                const int r = row + dy;
                if (r < 0 || r >= y.height())
                    continue;
                const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int c = col + dx;
                    found = c >= 0 && c < y.width() && near(p[col], q[c]);
                }
            }
            count += found ? 0 : 1;
        }
    }
    return count;
}
