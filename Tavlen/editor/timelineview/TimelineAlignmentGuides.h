#pragma once
// Thin yellow guide lines at times on the timeline: the snap candidates a trimmed edge is near
// (the project's trim guides) and the snapping guides of block drags and drops. The view paints
// the trim guides itself right after the drag overlay; the overlay draws its own snapping guides
// with the same function.

#include <QRectF>

#include <vector>

class QPainter;

namespace tavlen {

class TrimGuideState;

namespace TimelineAlignmentGuides {

// One line 1 point wide per time, at x = time x pps, spanning `band` vertically; only the lines
// inside the band's horizontal extent are drawn.
void paint(QPainter& painter, const std::vector<double>& times, double pixelsPerSecond, const QRectF& band);

}  // namespace TimelineAlignmentGuides

namespace TimelineTrimGuides {

// The project's trim guides (empty outside a trim with snapping on) at the timeline's zoom.
void paint(QPainter& painter, const TrimGuideState& state, double pixelsPerSecond, const QRectF& band);

}  // namespace TimelineTrimGuides

}  // namespace tavlen
