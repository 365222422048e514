#pragma once
// Crop insets of a clip's picture, each a fraction of the source frame.

#include "model/timeline/JsonCoding.h"
#include "model/timeline/TimelineRect.h"

#include <optional>

namespace tavlen {

struct ClipCrop {
    enum class Edge { top, bottom, leading, trailing };

    double top = 0;
    double bottom = 0;
    double leading = 0;
    double trailing = 0;

    // A crop that shows exactly the given normalised rectangle, or none when
    // the rectangle is not a usable part of the unit square.
    static std::optional<ClipCrop> fromVisibleRect(const TimelineRect& visible);
    static ClipCrop centered(double aspect, double sourceWidth, double sourceHeight);

    bool isActive() const;  // any inset above 1e-12
    double value(Edge e) const;
    double maximum(Edge e) const;
    ClipCrop setting(Edge e, double value) const;

    json::Json toJson() const;
    static ClipCrop fromJson(const json::Json& j);

    friend bool operator==(const ClipCrop&, const ClipCrop&) = default;
};

// Puts 0 in place of an inset that is not finite.
bool repairNonFinite(ClipCrop& value);

}  // namespace tavlen
