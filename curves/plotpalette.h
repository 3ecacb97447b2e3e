#pragma once

// The colours the curve page's painted parts share, so the plot and the histogram match.

#include <QColor>

namespace uwb::plotpalette {
inline const QColor kBackground(250, 252, 255);
inline const QColor kFrame(148, 163, 184);
inline const QColor kAxisText(71, 85, 105);
} // namespace uwb::plotpalette
