#pragma once
// The clip sound section's rules: decibels and gains, the time the gain is read at, the
// level label, one step of a volume drag (the whole curve moves with the slider), the
// stored fade of a typed value and whether a transition already fades the sound; and the
// sound scene that several clips have in common.
#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::SoundRules {

// `value` with `digits` decimals and a point, whatever the process locale ("%.1f" would
// follow it).
std::string fixed(double value, int digits);

// 1 for a value that is not finite, 0 at or below -60 dB, at most 2.
double gainFromDecibels(double decibels);
// For a positive finite gain: within -60 dB ... the ceiling.
double displayedDecibels(double gain);

// The playhead when it lies inside the clip by more than 1 ms, else the clip's start.
double readingTime(const EditClip& clip, double playhead);
// "−3.5 dB" with the minus sign U+2212, "−∞ dB" for silence or a muted clip.
std::string volumeLabel(const EditClip& clip, double playhead);
// The slider's value: the gain in dB heard at the reading time.
double sliderDecibels(const EditClip& clip, double playhead);
// One step of a volume drag on the clip as it was when the gesture began: the whole curve
// moves by the change from its level at `readAt`, else the plain volume takes the level.
void applyVolumeDrag(EditClip& clip, double decibels, double readAt);
bool canResetVolume(const EditClip& clip);
// A committed fade: not finite or negative becomes 0; no upper limit here.
double storedFade(double seconds);
// The fade fields' upper end: the clip's length, at least 0.1 s.
double fadeUpper(const EditClip& clip);
// Whether a transition at a seam of this main-track clip makes one of its fades idle.
bool transitionSkipsFade(const TimelineState& state, const EditClip& clip, const std::optional<ClipLocation>& at);

// What the scene picker shows for a list of clips.
struct SceneChoice {
    enum class Kind { none, mixed, kind };
    Kind choice = Kind::none;
    SoundSceneKind kind = SoundSceneKind::room;  // for `kind` only

    static SceneChoice of(SoundSceneKind k) { return {Kind::kind, k}; }
    friend bool operator==(const SceneChoice&, const SceneChoice&) = default;
};
// The scenes of the listed clips found in the state, in list order (absent for no scene).
std::vector<std::optional<SoundScene>> gatheredScenes(const TimelineState& state, const std::vector<platform::Uuid>& ids);
SceneChoice sceneChoice(const std::vector<std::optional<SoundScene>>& scenes);
// Reset is useful when some scene is away from its kind's defaults by more than 0.0005.
bool canResetScenes(const std::vector<std::optional<SoundScene>>& scenes);
// The first listed clip's scene, which the sliders show.
std::optional<SoundScene> firstScene(const TimelineState& state, const std::vector<platform::Uuid>& ids);

}  // namespace tavlen::SoundRules
