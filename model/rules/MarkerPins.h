#pragma once
// Where the markers of a clip, look, shape, text or the ruler stand as pins: one pin per marker
// that lies inside its owner, in ascending time (equal times keep their stored order), at the
// marker's timeline time and at x points from the owner's left edge (time 0 for the ruler).

#include "model/timeline/ClipMarker.h"

#include <cstddef>
#include <vector>

namespace tavlen {

struct EditClip;
struct FilterClip;
struct ShapeAnnotation;
struct TextOverlay;
class MarkerHost;

struct MarkerPin {
    ClipMarker marker;
    double x = 0;     // points from the owner's left edge
    double time = 0;  // seconds on the timeline

    friend bool operator==(const MarkerPin&, const MarkerPin&) = default;

    // The ruler's pins: markers not before -0.0005 s, at x = sourceTime × pixelsPerSecond.
    static std::vector<MarkerPin> rulerPins(const std::vector<ClipMarker>& markers, double pixelsPerSecond);
    // The pins of already visible markers of an item that starts at `start`; a marker's time
    // counts from that start.
    static std::vector<MarkerPin> pins(const std::vector<ClipMarker>& visible, double start, double pixelsPerSecond);
};

// A clip's markers count in its source: a marker at source time s stands at
// timelineStart + (s - sourceStart) / speed. The stored speed divides as it is; a speed that is
// not a positive number (0, negative, NaN) takes the clip's own floor, so it never divides by 0.
std::vector<MarkerPin> markerPins(const EditClip& clip, double pixelsPerSecond);
std::vector<MarkerPin> markerPins(const FilterClip& look, double pixelsPerSecond);
std::vector<MarkerPin> markerPins(const ShapeAnnotation& shape, double pixelsPerSecond);
std::vector<MarkerPin> markerPins(const TextOverlay& text, double pixelsPerSecond);
// The pins of whichever item a marker host holds (the ruler's included).
std::vector<MarkerPin> markerPins(const MarkerHost& host, double pixelsPerSecond);

}  // namespace tavlen

template <>
struct std::hash<tavlen::MarkerPin> {
    std::size_t operator()(const tavlen::MarkerPin& p) const noexcept;
};
