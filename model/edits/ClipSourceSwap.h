#pragma once
// Switching clips between an original file and an upscaled stretch of it, and back: the clip
// keeps its place and length on the timeline, its window moves into the other file's time, and
// an upscale record remembers the way back. Pure edits of a timeline state; the callers run
// them inside one undoable mutation.

#include "model/timeline/TimelineState.h"

#include <string>
#include <vector>

namespace tavlen::ClipSourceSwap {

// The file clips switch to.
struct Replacement {
    std::string url;  // file URL text of the upscaled file
    MediaInfo info;   // its facts; info.duration is its length
    // The record each switched clip receives: sourceOffset, tier, madeAt, costUSD and credits
    // count, the original's fields are carried over from the clip.
    ClipUpscaleRecord record;

    friend bool operator==(const Replacement&, const Replacement&) = default;
};

// Window tests between clips and files allow this much, whatever the frame rate.
inline constexpr double windowTolerance = 1.0 / 24.0;

// The ids, in the order of TimelineState::allClips, of the picture clips (not audio-only, no
// still image) that play `url` or were upscaled from it.
std::vector<platform::Uuid> clipIDs(const std::string& url, const TimelineState& state);

// Whether the clip's window in the original's time lies inside the replacement's stretch.
bool fits(const EditClip& clip, const Replacement& replacement);
// Switches a fitting clip to the replacement; false (clip unchanged) when it does not fit.
bool apply(const Replacement& replacement, EditClip& clip);
// Switches an upscaled clip back to its original; false for a clip without a record.
bool revert(EditClip& clip);
// Moves the clip's source window by `delta` seconds: its start (not below 0), every animation
// and volume key and every marker (these unclamped). Its timeline place, length and speed stay.
void shift(EditClip& clip, double delta);

// Over a list of ids, in order, skipping ids no clip has: the ids of the clips that changed.
std::vector<platform::Uuid> apply(const Replacement& replacement, const std::vector<platform::Uuid>& clipIDs,
                                  TimelineState& state);
std::vector<platform::Uuid> revert(const std::vector<platform::Uuid>& clipIDs, TimelineState& state);

}  // namespace tavlen::ClipSourceSwap
