/*
 * Picks the markers inside an item's window and returns copies sorted by time. One helper does the
 * work and the overloads differ only in the window they give it: clip markers are measured in
 * source time, so their window starts at sourceStart, while the others count from 0.
 */
#include "model/rules/VisibleMarkers.h"

#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"

#include <algorithm>
#include <limits>

namespace tavlen {

namespace {

std::vector<ClipMarker> within(const std::vector<ClipMarker>& markers, double lo, double hi) {
    std::vector<ClipMarker> kept;
    for (const ClipMarker& m : markers)
        if (m.sourceTime >= lo - markerWindowSlack && m.sourceTime <= hi + markerWindowSlack) kept.push_back(m);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ClipMarker& a, const ClipMarker& b) { return a.sourceTime < b.sourceTime; });
    return kept;
}

}  // namespace

std::vector<ClipMarker> visibleMarkers(const EditClip& clip) {
    // A clip with sourceStart 10 and sourceDuration 4 keeps markers from 9.9995 to 14.0005; speed
    // plays no part, as both sides are source seconds.
    return within(clip.markers, clip.sourceStart, clip.sourceStart + clip.sourceDuration);
}

std::vector<ClipMarker> visibleMarkers(const TextOverlay& text) { return within(text.markers, 0, text.duration); }

std::vector<ClipMarker> visibleMarkers(const ShapeAnnotation& shape) {
    return within(shape.markers, 0, shape.duration);
}

std::vector<ClipMarker> visibleMarkers(const FilterClip& look) { return within(look.markers, 0, look.duration); }

std::vector<ClipMarker> visibleRulerMarkers(const std::vector<ClipMarker>& markers) {
    return within(markers, 0, std::numeric_limits<double>::infinity());
}

}  // namespace tavlen
