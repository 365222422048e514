#pragma once
// The edits of a clip's volume curve: the clip-level bodies (one clip changed in place,
// keys left sorted, every new key linear) and the same by clip id on a timeline state,
// which change nothing when no clip has the id.

#include "model/timeline/TimelineState.h"

#include <cstddef>
#include <vector>

namespace tavlen::VolumeCurveSampling {

// A key at the source time under the timeline time (kept in the source window) with the
// gain heard there; an existing key closer than 0.5 ms of timeline time only takes the value.
void addPoint(double at, EditClip& clip);
// Removing the only key carries its gain into the plain volume, so the level stays.
void removePoint(std::size_t index, EditClip& clip);
// Moves a key to the source time under a timeline time, stopping 1 ms (timeline time)
// short of its neighbours, and gives it the dB.
void movePoint(std::size_t index, double to, double gainDB, EditClip& clip);
// Shifts the listed keys by a dB change; with no keys listed the plain volume moves.
void shiftGain(const std::vector<std::size_t>& points, double byDB, EditClip& clip);

}  // namespace tavlen::VolumeCurveSampling

namespace tavlen::VolumeCurveEdits {

void addPoint(TimelineState& state, const platform::Uuid& clipID, double at);
void removePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index);
void movePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index, double to, double gainDB);
void shiftGain(TimelineState& state, const platform::Uuid& clipID, const std::vector<std::size_t>& points,
               double byDB);
// The clip's plain volume and curve become those of `from` (a volume drag's result).
void setClipVolume(TimelineState& state, const platform::Uuid& clipID, const EditClip& from);

}  // namespace tavlen::VolumeCurveEdits
