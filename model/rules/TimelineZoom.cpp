/*
 * Keeps one point of the timeline still while the zoom or the row heights change. Vertically,
 * rowPoint stores a y as a row id and a place relative to that row, and y turns it back into a
 * coordinate with the spans of the new layout. Horizontally, resolve needs the zoom and scroll
 * offset from before the change. The row under the vertical anchor also sets the height that
 * zoomedRowHeights scales.
 */
#include "model/rules/TimelineZoom.h"

#include "model/rules/RowHeightRules.h"
#include "model/rules/TimelineRowSpec.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace TimelineZoomAnchor {

std::vector<RowSpan> rowSpans(const std::vector<TimelineRowLayout>& layouts) {
    std::vector<RowSpan> out;
    for (const TimelineRowLayout& l : layouts) out.push_back({l.spec.id, l.minY, l.maxY});
    return out;
}

std::optional<RowPoint> rowPoint(double y, const std::vector<RowSpan>& spans) {
    if (spans.empty()) return std::nullopt;
    // Searching from the bottom relies on spans ordered top to bottom. A y in the space between
    // rows belongs to the row above it: with rows 0 to 40 and 45 to 85, y 42 is 2 points below the
    // first.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->minY > y) continue;
        const double h = it->maxY - it->minY;
        if (y <= it->maxY && h > 0) return RowPoint{it->id, (y - it->minY) / h, 0};
        return RowPoint{it->id, std::nullopt, y - it->maxY};
    }
    const RowSpan& first = spans.front();
    const double h = first.maxY - first.minY;
    // Above the first row the fraction goes negative, which y() reverses: row 10 to 50 and y 2
    // give -0.2, and back to 2.
    return RowPoint{first.id, h > 0 ? (y - first.minY) / h : 0.0, 0};
}

std::optional<double> y(const RowPoint& point, const std::vector<RowSpan>& spans) {
    for (const RowSpan& s : spans)
        if (s.id == point.rowID)
            return point.fraction ? s.minY + (s.maxY - s.minY) * *point.fraction : s.maxY + point.belowBottom;
    return std::nullopt;
}

}  // namespace TimelineZoomAnchor

namespace TimelineZoom {

std::optional<double> clampedPixelsPerSecond(double requested) {
    if (!std::isfinite(requested)) return std::nullopt;
    return std::clamp(requested, minimumPixelsPerSecond, maximumPixelsPerSecond);
}

ResolvedAnchor resolve(const HorizontalAnchor& anchor, double p0, double s, double w, double playhead) {
    if (anchor.time) return {*anchor.time, anchor.x};
    const double v = p0 * playhead - s;
    if (0 <= v && v <= w) return {playhead, v};
    const double middle = s + w / 2;
    // With zoom 100, offset 300 and width 800, the middle is 7 s at x 400. The test on p0 also
    // keeps a zoom of 0 from dividing.
    return {std::max(p0 > 1 ? middle / p0 : middle, 0.0), w / 2};
}

std::optional<TimelineRowHeights> zoomedRowHeights(const std::vector<TimelineRowSpec>& rows, double factor,
                                                   const std::optional<VerticalAnchor>& anchor) {
    if (!std::isfinite(factor) || factor <= 0) return std::nullopt;
    std::vector<const TimelineRowSpec*> tracks;
    for (const TimelineRowSpec& r : rows)
        if (r.heightKey) tracks.push_back(&r);
    if (tracks.empty()) return std::nullopt;
    const TimelineRowSpec* reference = nullptr;
    if (anchor)
        for (const TimelineRowSpec* r : tracks)
            if (r->id == anchor->point.rowID) {
                reference = r;
                break;
            }
    // Reached without an anchor, or when its row is not a track row; the main row then leads, else
    // the first track.
    if (!reference)
        for (const TimelineRowSpec* r : tracks)
            if (r->heightKey->isMain()) {
                reference = r;
                break;
            }
    if (!reference) reference = tracks.front();
    return RowHeightRules::uniform(reference->height * factor);
}

}  // namespace TimelineZoom
}  // namespace tavlen
