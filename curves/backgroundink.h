#pragma once

// Where a cached picture differs from a plain fill. A plot's background is mostly one colour:
// filling it costs less than copying it, so only the few rectangles holding lines and texts are
// copied from the cache over the fill, and the result is the cache's pixels.

#include <QRect>
#include <QRgb>
#include <QVector>

class QImage;

namespace uwb {

// Rectangles (in the image's pixels) that together hold every pixel of `image` other than
// `plain`, each row's runs closer than a few pixels joined, equal runs of neighbouring rows
// merged. `image` is a 32-bit image; the result is empty for one of `plain` alone.
QVector<QRect> inkRects(const QImage &image, QRgb plain);

} // namespace uwb
