#pragma once
// A clip's loudness: its linear `volume` and its volume curve (breakpoints of gain in
// decibels over source time). Each edit finds the clip by id wherever it lies and changes
// nothing when there is none.

#include "model/timeline/TimelineState.h"

#include <cstddef>

namespace tavlen::ClipGainEdits {

inline constexpr double floorDecibels = -60;

// Volume and curve become those of `from` (an edited copy of the clip).
void copyClipGain(TimelineState& state, const platform::Uuid& clipID, const EditClip& from);
// Adds a breakpoint at the source time under the timeline time (kept inside the source
// window) with the gain heard there, or gives its gain to a key closer than 0.5 ms of
// timeline time.
void addVolumePoint(TimelineState& state, const platform::Uuid& clipID, double timelineTime);
// Removes one breakpoint; removing the last carries its gain into `volume`.
void removeVolumePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index);
void clearVolumeCurve(TimelineState& state, const platform::Uuid& clipID);
void resetClipGain(TimelineState& state, const platform::Uuid& clipID);

// The gain in dB heard at a source time: the curve there, else the clip's volume; held
// within -60 dB ... +6.02 dB, 0 dB when it is not a number.
double gainDecibels(const EditClip& clip, double sourceTime);
// The linear volume of a gain in dB: 0 at or below -60 dB, at most 2.
double volumeOfDecibels(double decibels);

}  // namespace tavlen::ClipGainEdits
