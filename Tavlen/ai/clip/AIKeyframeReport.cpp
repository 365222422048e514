// The requested-and-applied report of set_keyframes: the clip's keys after the edit in the
// request's own shape and units.
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "model/timeline/EditClip.h"

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

JSONValue keyTime(const Keyframe& k, const EditClip& clip, bool relative) {
    const double at = clip.timelineStart + (k.time - clip.sourceStart) / clip.speed;
    if (!relative) return numberOrText(at);
    return numberOrText((at - clip.timelineStart) / (clip.sourceDuration / std::max(clip.speed, 0.05)));
}

}  // namespace

// The x track supplies the keys and their times, and y is read from the other track at each of
// those times. With no y keys, y is 0.5, the middle of the canvas.
JSONValue AIEditReport::positionKeys(const KeyframeTrack& centerX, const EditClip& clip, bool relative,
                                     const ClipAnimation& animation) {
    JSONValue::Array out;
    for (const Keyframe& k : centerX.keys) {
        const double y = animation.centerY.empty() ? 0.5 : animation.centerY.value(k.time).value_or(0.5);
        out.push_back(JSONValue::object({{"x", numberOrText(k.value)}, {"y", numberOrText(y)}, {"time", keyTime(k, clip, relative)}}));
    }
    return JSONValue(std::move(out));
}

// Undoes the multiplication done in KeyframeRequest::apply: with a fitted width of 0.5, a width
// key of 0.75 is reported as 1.5. Width alone is enough because apply writes width and height from
// the same factor. A fitted width of zero reports 1 instead of dividing by it.
JSONValue AIEditReport::scaleKeys(const KeyframeTrack& width, const EditClip& clip, bool relative, double fittedWidth) {
    JSONValue::Array out;
    for (const Keyframe& k : width.keys)
        out.push_back(JSONValue::object({{"value", numberOrText(fittedWidth > 0 ? k.value / fittedWidth : 1)},
                                         {"time", keyTime(k, clip, relative)}}));
    return JSONValue(std::move(out));
}

JSONValue AIEditReport::valueKeys(const KeyframeTrack& track, const EditClip& clip, bool relative, const std::string& name) {
    JSONValue::Array out;
    for (const Keyframe& k : track.keys)
        out.push_back(JSONValue::object({{name, numberOrText(k.value)}, {"time", keyTime(k, clip, relative)}}));
    return JSONValue(std::move(out));
}

// Builds the applied side from the clip's animation trimmed to its source window, not from the
// request, so the report shows what the clip now holds. A clip with no animation yields four empty
// lists.
AIEditReport::Map AIEditReport::keyframes(const JSONValue& requested, const EditClip& clip, bool relative,
                                          ProjectFrameRate frameRate, double canvasWidth, double canvasHeight) {
    const ClipAnimation a = clip.animationTrimmedToSource(frameRate).value_or(ClipAnimation{});
    const double fitted = clip.fittedPlacement(canvasWidth, canvasHeight).width;
    const Map applied{{"position", positionKeys(a.centerX, clip, relative, a)},
                      {"scale", scaleKeys(a.width, clip, relative, fitted)},
                      {"rotation", valueKeys(a.rotation, clip, relative, "degrees")},
                      {"opacity", valueKeys(a.opacity, clip, relative, "value")}};
    const std::string reason = "native_keyframe_limits, frame_boundary_holds_or_point_tolerance";
    Map report = make(requested, applied, {{"position", reason}, {"scale", reason}, {"rotation", reason}, {"opacity", reason}});
    JSONValue::Object limits;
    // Limits already present in the report are copied out first, because the assignment below
    // replaces the whole entry.
    if (const auto it = report.find("limits"); it != report.end() && it->second.objectValue()) limits = *it->second.objectValue();
    // These bounds repeat the clamps in KeyframeRequest::apply, so a change to one has to be made
    // in the other.
    if (requested["scale"]) limits["scale"] = limitPolicyJSON("clamp", 0.02, 8);
    if (requested["position"]) limits["position"] = limitPolicyJSON("clamp", -2, 3);
    report["limits"] = JSONValue(std::move(limits));
    return report;
}

}  // namespace tavlen
