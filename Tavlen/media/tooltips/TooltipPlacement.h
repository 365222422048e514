#pragma once
// Where an instant tooltip's panel goes, in screen coordinates (y grows downwards): centred
// 6 points under its control, above it when it would pass the bottom of the visible screen
// area, and kept 4 points inside the visible area's left and right edges (the right edge wins
// on a screen narrower than the panel). There is no further vertical adjustment.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tavlen::TooltipPlacement {

inline constexpr double gap = 6;
inline constexpr double edgeInset = 4;

QPointF origin(const QRectF& anchor, const QSizeF& panel, const QRectF& visibleFrame);

}  // namespace tavlen::TooltipPlacement
