#pragma once
// Keyframes of a clip's picture edited at the playhead, property by property: whether a
// property is keyed, adding and removing keys there, the easing of the segment under the
// playhead, the reset of a keyed property and the key to jump to. Builders read the
// current state and return an edit that finds the clip by id when it runs; none when the
// clip does not exist or there is nothing to do.

#include "model/edits/EditTiming.h"

#include <array>
#include <optional>
#include <vector>

namespace tavlen {

enum class KeyframeProperty { position, scale, rotation, opacity };

inline constexpr std::array<KeyframeProperty, 4> kAllKeyframeProperties{
    KeyframeProperty::position, KeyframeProperty::scale, KeyframeProperty::rotation, KeyframeProperty::opacity};

// What the keyframe edits need of the preview: the playhead and the canvas size.
struct PlayheadContext {
    double time = 0;
    double canvasWidth = 1920;
    double canvasHeight = 1080;
};

}  // namespace tavlen

namespace tavlen::KeyframeEdits {

// The picture shown at the playhead, before any change.
struct ShownValues {
    ClipPlacement placement;
    double rotation = 0;
    double opacity = 1;
};
ShownValues shownAt(const EditClip& clip, const PlayheadContext& at);

// Whether the property has keys; the clip's current version in the state when it is there.
bool hasKeyframes(const TimelineState& state, const EditClip& clip, KeyframeProperty property);
bool hasKeyframes(const EditClip& clip, KeyframeProperty property);
// Whether one of the property's tracks has a key within the tolerance of the key time
// under the playhead (the playhead need not lie on the clip).
bool hasKeyframeAtPlayhead(const TimelineState& state, const platform::Uuid& clipID, KeyframeProperty property,
                           double playhead);

std::optional<StateEdit> addKeyframesAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                                const std::vector<KeyframeProperty>& properties,
                                                const PlayheadContext& at);
std::optional<StateEdit> removeKeyframesAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                                   const std::vector<KeyframeProperty>& properties,
                                                   const PlayheadContext& at);
// The per-property button: removes the property's key at the playhead, or adds one.
// None when the playhead is off the clip.
std::optional<StateEdit> toggleKeyframe(const TimelineState& state, const platform::Uuid& clipID,
                                        KeyframeProperty property, const PlayheadContext& at);
// The same for all four properties: any key at the playhead removes them all.
std::optional<StateEdit> toggleKeyframes(const TimelineState& state, const platform::Uuid& clipID,
                                         const PlayheadContext& at);
// The Reset of a keyed property: its tracks emptied and its static value back to the default.
std::optional<StateEdit> resetKeyframes(const TimelineState& state, const platform::Uuid& clipID,
                                        KeyframeProperty property, const PlayheadContext& at);

// The easing of the segment under the playhead in the first track with two keys.
std::optional<KeyframeEasing> easingAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                               double playhead);
// Sets that easing in every track with two or more keys.
std::optional<StateEdit> setEasingAtPlayhead(const TimelineState& state, KeyframeEasing easing,
                                             const platform::Uuid& clipID, double playhead);

// The timeline time to seek to for "Next keyframe" / "Previous keyframe" (no property:
// every track), within 0 ... the timeline's duration; none when there is no such key.
std::optional<double> jumpTarget(const TimelineState& state, const platform::Uuid& clipID,
                                 std::optional<KeyframeProperty> property, bool forward, double playhead);

}  // namespace tavlen::KeyframeEdits
