#pragma once
// A block of text drawn over the picture for a span of the timeline, optionally showing
// a rolling number instead of its text.

#include "model/timeline/ClipMarker.h"
#include "model/timeline/JsonCoding.h"
#include "model/timeline/NumberRoll.h"
#include "model/timeline/TextAnimation.h"
#include "model/timeline/TextStyle.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct TextOverlay {
    platform::Uuid id = platform::Uuid::random();
    std::string text;
    double timelineStart = 0;
    double duration = 3;
    double centerX = 0.5;   // fraction of the canvas width
    double centerY = 0.5;   // fraction of the canvas height
    double boxWidth = 0.8;  // wrapping width, fraction of the canvas width
    double rotationDegrees = 0;
    TextStyle style = TextStyle::defaultValue();
    TextAnimation animation;
    std::optional<NumberRoll> number;  // shown instead of the text when present
    int row = -1;                      // row of the timeline's text area; -1 when none was stored
    bool isHidden = false;
    std::vector<ClipMarker> markers;   // times count from timelineStart

    // Brings every field into its range (start, duration, centre, box, rotation, style,
    // animation, number).
    void normalize();
    // Moves every marker `by` seconds earlier against the start (a start trimmed later by
    // `by` keeps the markers where they were on the timeline).
    void shiftMarkers(double by) {
        if (by != 0)
            for (ClipMarker& m : markers) m.sourceTime -= by;
    }
    bool isAnimated() const;
    // Draws nothing: no number and only white space.
    bool isBlank() const;
    // The short label of the overlay's block on the timeline; `localize` translates the
    // interface text used for an empty overlay (unchanged when not given).
    std::string displayTitle(
        const std::function<std::string(std::string_view)>& localize = {}) const;
    // Packs overlays into rows that do not overlap in time; one row per overlay, in input order.
    static std::vector<int> assignRows(const std::vector<TextOverlay>& overlays);

    json::Json toJson() const;
    static TextOverlay fromJson(const json::Json& j);

    friend bool operator==(const TextOverlay&, const TextOverlay&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(TextOverlay& value);
bool hasNonFinite(const TextOverlay& value);

}  // namespace tavlen

template <>
struct std::hash<tavlen::TextOverlay> {
    std::size_t operator()(const tavlen::TextOverlay& t) const noexcept;
};
