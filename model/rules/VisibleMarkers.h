#pragma once
// The markers of one item that lie inside it, ordered by time. Marker pins, snap
// candidates and the AI clip details all read these lists.

#include "model/timeline/ClipMarker.h"

#include <vector>

namespace tavlen {

struct EditClip;
struct TextOverlay;
struct ShapeAnnotation;
struct FilterClip;

// Markers are kept within a window widened by half a millisecond on each side, so a
// marker placed on an edge survives rounding.
inline constexpr double markerWindowSlack = 0.0005;

std::vector<ClipMarker> visibleMarkers(const EditClip& clip);
std::vector<ClipMarker> visibleMarkers(const TextOverlay& text);
std::vector<ClipMarker> visibleMarkers(const ShapeAnnotation& shape);
std::vector<ClipMarker> visibleMarkers(const FilterClip& look);
// Ruler markers have no upper end: only those before the timeline's start are dropped.
std::vector<ClipMarker> visibleRulerMarkers(const std::vector<ClipMarker>& markers);

}  // namespace tavlen
