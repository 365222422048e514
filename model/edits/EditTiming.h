#pragma once
// Timing rules shared by the edits that write keys at the playhead: whether the playhead
// lies on a clip, the source time under it, and how near two key times must be to count
// as one key.

#include "model/timeline/TimelineState.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace tavlen {

// A change of the timeline state built ahead of time: it carries the decisions taken when
// it was built and finds its items by id when it runs.
using StateEdit = std::function<void(TimelineState&)>;
using ClipEdit = std::function<void(EditClip&)>;

}  // namespace tavlen

namespace tavlen::EditTiming {

// Runs `change` on the clip with the id wherever it lies; nothing when no clip has it.
void updateClip(TimelineState& state, const platform::Uuid& id, const std::function<void(EditClip&)>& change);

// The playhead lies on the clip from 1 ms before its start to 1 ms after its end.
bool isPlayheadOnClip(const EditClip& clip, double playhead);

// The source time under the playhead, with the clip's own speed (not floored), so keys
// line up with the source frames the user sees.
double keyTime(const EditClip& clip, double playhead);

// Half a frame of the project in the clip's source time: max(|speed|, 0.0001) × 0.5 / fps.
double keyTolerance(const EditClip& clip, ProjectFrameRate frameRate);

// Writes v into the first key within the tolerance of `at` (keeping its time and easing),
// or appends a linear key and re-sorts the track stably.
void writeKey(KeyframeTrack& track, double at, double value, double tolerance);

// A number made finite: `fallback` for NaN and infinities.
inline double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Renumbers a row-like field (text rows, look layers): the values in use become 0, 1, 2 ...
// in their order.
template <class T>
void renumberInOrder(std::vector<T>& items, int T::*field) {
    std::map<int, int> renumbered;
    for (const T& item : items) renumbered.emplace(item.*field, 0);
    int next = 0;
    for (auto& entry : renumbered) entry.second = next++;
    for (T& item : items) item.*field = renumbered[item.*field];
}

}  // namespace tavlen::EditTiming
