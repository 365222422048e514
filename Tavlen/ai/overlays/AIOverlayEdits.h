#pragma once
// Text, shape and look edits of the AI on a timeline: planning one text or shape edit on a
// working copy (shared by the single tools and their batches), the edit of an existing look,
// and the answers that tell the AI where the overlay really is and which of its numbers the
// overlay clamped. Main thread only.
#include "model/timeline/FilterClip.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <map>
#include <optional>
#include <string>

namespace tavlen {

struct AIToolArguments;
struct ShapeAnnotation;
struct TextOverlay;
class VideoEditProject;

namespace AIOverlayEdits {

using Report = std::map<std::string, mcpkit::JSONValue, std::less<>>;

// One planned text edit: the overlay, the font this call named, the call's (or entry's) arguments.
struct Text {
    platform::Uuid id;
    std::optional<std::string> font;
    mcpkit::JSONValue parameters;
};

// The look values a call gives; each absent one stays.
struct FilterChange {
    std::optional<FilterPreset> preset;
    std::optional<double> start, duration, strength;
    std::optional<bool> hidden;
};

inline constexpr const char* overlayLimitReason = "native_overlay_limits, kind_geometry_or_animation_window";

// Changes the text named by "text_id" in `state`, or adds one (at `playhead` unless "start" is
// given) on a row of its own. Throws AIToolError; `state` is then to be dropped.
Text planTextEdit(const AIToolArguments& arguments, TimelineState& state, double playhead);
// The same for a shape ("shape_id"); returns the shape's id.
platform::Uuid planShapeEdit(const AIToolArguments& arguments, TimelineState& state, double playhead);
// The look's change as the look editor makes it, then a move off a layer where it now overlaps
// another look, then the layers renumbered without gaps.
void applyFilterChange(const platform::Uuid& id, const FilterChange& change, TimelineState& state);

// The requested and applied report of an overlay with the overlay's own limits: only those of
// arguments the AI gave, "x"/"y" added when given; "limits" is always there.
Report limitsReport(const mcpkit::JSONValue& arguments, const Report& applied, const Report& rules);
Report textLimitsReport(const mcpkit::JSONValue& arguments, const TextOverlay& overlay);
Report shapeLimitsReport(const mcpkit::JSONValue& arguments, const ShapeAnnotation& shape);

// Where the edited text stands on the frame (lines, block, warnings) with its limits report;
// only "text_id" when the text is gone.
mcpkit::JSONValue textAnswer(const Text& edit, const TimelineState& state);
// The shape as the AI reads it, with its limits report merged in.
mcpkit::JSONValue shapeAnswer(const ShapeAnnotation& shape, const mcpkit::JSONValue& arguments,
                              const TimelineState& state);

}  // namespace AIOverlayEdits

}  // namespace tavlen
