#pragma once
// The rounded bar behind a timeline row, of which only the exposed part is drawn.

#include <QRectF>

class QColor;
class QPainter;

namespace tavlen::TimelineRowBar {

// Fills `bar` as an antialiased rounded rectangle of `radius` at `opacity` would show it within
// `exposed`. Where no corner reaches the exposed part and the bar's top and bottom lie on whole
// device pixels, its edges are pixel-sharp and a plain rectangle gives the same pixels, without
// building and filling a curved outline: the playing playhead repaints a strip of every row
// that often.
void fill(QPainter& painter, const QRectF& bar, double radius, const QRectF& exposed, const QColor& colour,
          double opacity = 1);

}  // namespace tavlen::TimelineRowBar
