#pragma once
// How a clip enters, leaves and sounds: entrance and exit presets with their intensity,
// picture and audio fades, speed, gain and mute. Each edit changes the listed clips in
// place wherever they lie; ids that no clip has are skipped.

#include "model/timeline/TimelineState.h"

#include <set>
#include <vector>

namespace tavlen::ClipFadeEdits {

// The fade window a preset gets when the clip has none.
inline constexpr double defaultPresetFade = 0.6;
inline constexpr double minimumSpeed = 0.1;
inline constexpr double maximumSpeed = 8;

// Sets the entrance (or, with `exit`, the exit) preset. `none` zeroes that picture fade;
// another kind keeps a positive fade and gives 0.6 s to a zero, negative or NaN one.
void setPreset(EditClip& clip, ClipPresetKind kind, bool exit);
void setPresetAnimation(TimelineState& state, ClipPresetKind kind, bool exit,
                        const std::vector<platform::Uuid>& clipIDs);

// NaN and infinities become 0.6, then the value is held within 0...1.
double safeIntensity(double value);
void setPresetIntensity(TimelineState& state, double value, const std::vector<platform::Uuid>& clipIDs);

// Unclamped: the callers clamp.
void setVideoFade(TimelineState& state, double seconds, bool fadeOut, const std::vector<platform::Uuid>& clipIDs);
// The value a live picture-fade drag stores: not finite or negative becomes 0, no upper limit.
double liveFadeValue(double seconds);

double clampedSpeed(double value);  // 0.1...8
// A lane clip never grows past the next clip on its lane: the speed is raised as far as that
// takes (for all the listed clips alike).
void setSpeed(TimelineState& state, double speed, const std::set<platform::Uuid>& clipIDs);
// The clips a speed change reaches: the link partners with linkage on, else the clip alone.
std::set<platform::Uuid> speedTargets(const TimelineState& state, const platform::Uuid& clipID, bool linkageEnabled);

double clampedVolume(double value);  // 0...2
void setVolume(TimelineState& state, double volume, const platform::Uuid& clipID);
void setMuted(TimelineState& state, bool muted, const platform::Uuid& clipID);
// Unclamped: the callers clamp.
void setAudioFade(TimelineState& state, double seconds, bool fadeOut, const platform::Uuid& clipID);

// A clip qualifies for detaching its sound when it is not audio-only, its probed source
// has sound and it is not muted.
bool canDetachAudio(const TimelineState& state, const platform::Uuid& clipID);

}  // namespace tavlen::ClipFadeEdits
