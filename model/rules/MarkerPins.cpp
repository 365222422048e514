/*
 * Turns the markers of timeline items into pins with a timeline time and a horizontal offset. Each
 * item overload first narrows its markers to the visible ones and then converts them: looks,
 * shapes and texts share MarkerPin::pins, while clips have their own loop because speed and source
 * start enter the sum. The MarkerHost overload picks the matching conversion for the item it
 * holds.
 */
#include "model/rules/MarkerPins.h"

#include "model/rules/VisibleMarkers.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/MarkerHost.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>

namespace tavlen {

std::vector<MarkerPin> MarkerPin::rulerPins(const std::vector<ClipMarker>& markers, double pixelsPerSecond) {
    std::vector<MarkerPin> out;
    for (const ClipMarker& m : visibleRulerMarkers(markers)) out.push_back({m, pixelsPerSecond * m.sourceTime, m.sourceTime});
    return out;
}

std::vector<MarkerPin> MarkerPin::pins(const std::vector<ClipMarker>& visible, double start, double pixelsPerSecond) {
    std::vector<MarkerPin> out;
    out.reserve(visible.size());
    for (const ClipMarker& m : visible) {
        const double time = start + m.sourceTime;
        out.push_back({m, pixelsPerSecond * (time - start), time});
    }
    return out;
}

std::vector<MarkerPin> markerPins(const EditClip& clip, double pixelsPerSecond) {
    // An infinite speed takes the fallback too, since dividing by it would put each marker on the
    // clip's start.
    const double speed = clip.speed > 0 && std::isfinite(clip.speed) ? clip.speed : clip.effectiveSpeed();
    std::vector<MarkerPin> out;
    for (const ClipMarker& m : visibleMarkers(clip)) {
        // A clip at 10 s with source start 4 and speed 2 shows a marker at source time 8 at 10 +
        // (8 - 4) / 2 = 12 s. At 50 pixels per second its x is 100.
        const double time = clip.timelineStart + (m.sourceTime - clip.sourceStart) / speed;
        out.push_back({m, pixelsPerSecond * (time - clip.timelineStart), time});
    }
    return out;
}

std::vector<MarkerPin> markerPins(const FilterClip& look, double pixelsPerSecond) {
    return MarkerPin::pins(visibleMarkers(look), look.timelineStart, pixelsPerSecond);
}

std::vector<MarkerPin> markerPins(const ShapeAnnotation& shape, double pixelsPerSecond) {
    return MarkerPin::pins(visibleMarkers(shape), shape.timelineStart, pixelsPerSecond);
}

std::vector<MarkerPin> markerPins(const TextOverlay& text, double pixelsPerSecond) {
    return MarkerPin::pins(visibleMarkers(text), text.timelineStart, pixelsPerSecond);
}

std::vector<MarkerPin> markerPins(const MarkerHost& host, double pixelsPerSecond) {
    return std::visit(
        [pixelsPerSecond](const auto& item) {
            // Decided per type at compile time, so an item type calls its own overload above and
            // the ruler type does not instantiate that call.
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, RulerMarkerHost>)
                return MarkerPin::rulerPins(item.markers, pixelsPerSecond);
            else
                return markerPins(item, pixelsPerSecond);
        },
        host.item());
}

}  // namespace tavlen

std::size_t std::hash<tavlen::MarkerPin>::operator()(const tavlen::MarkerPin& p) const noexcept {
    std::size_t h = std::hash<platform::Uuid>{}(p.marker.id);
    // Multiplying after each xor makes the result depend on order, so swapping x and time changes
    // the hash.
    auto mix = [&h](std::size_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(std::hash<double>{}(p.marker.sourceTime));
    mix(static_cast<std::size_t>(p.marker.color));
    mix(std::hash<std::string>{}(p.marker.text));
    mix(std::hash<double>{}(p.x));
    mix(std::hash<double>{}(p.time));
    return h;
}
