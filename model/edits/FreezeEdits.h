#pragma once
// Freeze frames on timeline values: which clip may be frozen at a time, the clip the editor's
// command picks at the playhead, the still clip that holds the frozen picture, and the edit
// that cuts the clip and inserts the still on the clip's own track, moving the rest later.

#include "model/timeline/EditSelection.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavlen::FreezeEdits {

// The editor's command freezes this long.
inline constexpr double kPlayheadStillLength = 2;

// start ≤ t < start + length, all three finite.
bool containsTimelineTime(const EditClip& clip, double t);
// t lies inside the span of a transition between two neighbouring main-track clips (1 ms
// widened at both ends).
bool isInsideMainTransition(const TimelineState& state, double t);
// Whether `clip` can be frozen at t: a visible video clip (no still, no pending conversion)
// that holds t, is in `state` on a visible track and, on the main track, not inside a
// transition.
bool canFreeze(const TimelineState& state, const EditClip& clip, double t);
// The clip the editor's command freezes at t: the one selected clip that holds t, else (no
// selected clip there) the first main-track clip that holds t, when it can be frozen. Two
// selected clips under t give none.
std::optional<EditClip> freezeTarget(const TimelineState& state, const EditSelection& selection, double t);

// What the still clip takes from the run besides the frozen clip.
struct StillSource {
    std::string videoURL;  // the converted video file
    std::string imageURL;  // the PNG still
    MediaInfo info;        // probed from the video file
};
// The still clip of `frozen` cut at `cutTime` and held `length` seconds: muted, without
// keyframes, fades of sound, markers or links; the picture's fades, flips, crop and preset
// motion come along, and a keyed clip's placement, rotation and opacity as they are at the cut.
EditClip stillClip(const EditClip& frozen, double cutTime, double length, const StillSource& source,
                   PixelSize renderSize);

// Cuts `clipID` at t (nothing is cut when t is its start), puts `still` at t and moves every
// later clip of that track by the still's length (less a dropped sliver of tail shorter than
// one source frame). Changes nothing when the clip is gone or does not hold t, or when the
// still's length is not a positive finite number.
void insertFreeze(TimelineState& state, EditClip still, const platform::Uuid& clipID, double t);

// "01m15s50" for 75.5 s: minutes, seconds, hundredths (rounded down); negative counts as 0.
std::string freezeTimeLabel(double seconds);
// A file-name stem: "/", ":" and "\" become "-", white space trimmed, at most 60 characters,
// "clip" when nothing is left.
std::string stillStem(std::string_view name);

}  // namespace tavlen::FreezeEdits
