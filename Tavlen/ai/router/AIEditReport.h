#pragma once
// What the AI asked for beside what the edited item holds afterwards, parameter by parameter, and
// why the two differ. Knows nothing of clips: callers describe the item in a map of applied values
// and name, per parameter, the rule that may have changed it.
#include "core/media/ProjectFrameRate.h"
#include "mcp-kit/JSONValue.h"

#include <map>
#include <string>

namespace tavlen {

struct ClipAnimation;
struct EditClip;
struct KeyframeTrack;
struct TimelineState;

struct AIEditReport {
    using Map = std::map<std::string, mcpkit::JSONValue, std::less<>>;
    using Reasons = std::map<std::string, std::string, std::less<>>;

    // The reason of a difference that no rule of the caller explains.
    static constexpr const char* settlementReason =
        "final_timeline_settlement; see magnet/linkage or later entries in this batch";

    // Empty, or "requested", "applied", "adjustments" and "limits"; only keys of `applied` that
    // the request names (not as null) are reported.
    static Map make(const mcpkit::JSONValue& requested, const Map& applied, const Reasons& limits);
    // The request with numeric strings read as numbers (C locale, hex included) where the applied
    // value is a number.
    static mcpkit::JSONValue normalized(const mcpkit::JSONValue& requested, const mcpkit::JSONValue& applied);
    // Whether the applied value satisfies the request: numbers within 1e-9 relative, objects on
    // the requested keys only, arrays element by element.
    static bool matches(const mcpkit::JSONValue& requested, const mcpkit::JSONValue& applied);

    // The report of one changed (or newly placed, without `before`) clip against the committed
    // timeline: its applied values under the tools' parameter names, the reason of each rule.
    static Map clipChange(const mcpkit::JSONValue& requested, const EditClip* before, const EditClip& after,
                          const TimelineState& timeline, double canvasWidth, double canvasHeight);

    // The report of set_keyframes: the clip's keys (within its source window) per property, with
    // times in timeline seconds or, when the request used them, fractions of the clip.
    static Map keyframes(const mcpkit::JSONValue& requested, const EditClip& clip, bool relativeTimes,
                         ProjectFrameRate frameRate, double canvasWidth, double canvasHeight);
    static mcpkit::JSONValue positionKeys(const KeyframeTrack& centerX, const EditClip& clip, bool relativeTimes,
                                          const ClipAnimation& animation);
    static mcpkit::JSONValue scaleKeys(const KeyframeTrack& width, const EditClip& clip, bool relativeTimes,
                                       double fittedWidth);
    static mcpkit::JSONValue valueKeys(const KeyframeTrack& track, const EditClip& clip, bool relativeTimes,
                                       const std::string& name);

    // Copies every key of the report into an answer, replacing keys of the same name.
    static void merge(const Map& report, mcpkit::JSONValue::Object& answer);
};

}  // namespace tavlen
