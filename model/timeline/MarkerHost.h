#pragma once
// Anything that holds markers, with the conversion between timeline time and
// its own marker time.

#include "model/timeline/ClipMarker.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"

#include <optional>
#include <variant>
#include <vector>

namespace tavlen {

// The ruler as a marker host: its marker time is timeline time.
struct RulerMarkerHost {
    std::vector<ClipMarker> markers;
    friend bool operator==(const RulerMarkerHost&, const RulerMarkerHost&) = default;
};

class MarkerHost {
public:
    using Item = std::variant<EditClip, TextOverlay, ShapeAnnotation, FilterClip, RulerMarkerHost>;

    explicit MarkerHost(Item item) : item_(std::move(item)) {}

    const Item& item() const { return item_; }
    const std::vector<ClipMarker>& markers() const;
    std::vector<ClipMarker>& markers();

    double sourceTime(double atTimelineTime) const;
    bool containsSourceTime(double s) const;
    double timelineTime(double ofSourceTime) const;

    // Adds a red-or-given marker with empty text at the timeline time; none
    // (and no change) when outside the window or within tolerance of another.
    std::optional<platform::Uuid> addMarker(double atTimelineTime, MarkerColor color, double tolerance);

    friend bool operator==(const MarkerHost&, const MarkerHost&) = default;

private:
    Item item_;
};

}  // namespace tavlen
