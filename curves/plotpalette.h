#pragma once

// The colours the curve page's painted parts share, so the plot and the histogram match.

#include <QColor>

namespace uwb::plotpalette {
inline const QColor kBackground(250, 252, 255);
inline const QColor kFrame(148, 163, 184);
inline const QColor kAxisText(71, 85, 105);
// Lines drawn side by side (one per tag, one per angle): the curve's blue first, then colours far
// enough apart to tell on the light background.
inline const QColor kSeries[] = {QColor(37, 99, 235), QColor(220, 38, 38), QColor(22, 163, 74),
                                 QColor(147, 51, 234), QColor(234, 88, 12), QColor(8, 145, 178),
                                 QColor(190, 24, 93), QColor(101, 163, 13)};
inline QColor seriesColour(int index)
{
    constexpr int count = int(sizeof(kSeries) / sizeof(kSeries[0]));
    return kSeries[((index % count) + count) % count];
}
} // namespace uwb::plotpalette
