#pragma once
// Edits that the AI tools and the project's commands share: cutting clips in two at one time,
// shifting the main track (ripple), keeping tracks in order, finding a clip in another's way,
// and deleting items by id. Pure operations on a timeline copy that the caller commits.

#include "model/timeline/TimelineState.h"

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tavlen::AITimelineEdits {

// Cuts every listed clip that holds `at` more than 1 ms inside it, then regroups the link
// groups of the cut clips. Returns the ids of the new tail pieces.
std::vector<platform::Uuid> split(const std::unordered_set<platform::Uuid>& clipIDs, double at, TimelineState& state);
std::vector<platform::Uuid> split(const std::vector<platform::Uuid>& clipIDs, double at, TimelineState& state);

// Moves the main-track clips that start at or after `from` (1 ms tolerance) by `by`, never
// before 0; with `includeLinked` the clips linked to them move too, on whatever track. Ids in
// `except` never move. A shift of 1 ms or less changes nothing. Every track stays in start order.
void ripple(TimelineState& state, double from, double by, const std::unordered_set<platform::Uuid>& except,
            bool includeLinked);
// Every track's clips in start order (stable); the main track is touched only when out of order.
void sortLanes(TimelineState& state);
// The first clip of the same track that overlaps the clip by more than 1 ms. Main-track
// neighbours may overlap by the transition that joins them.
std::optional<EditClip> overlappingClip(const platform::Uuid& clipID, const TimelineState& state);
// The clip in the way of a re-timed clip, by the same rule as overlappingClip: the sync checks
// its result with the rule the clip edit refuses overlaps by, so the two never disagree.
std::optional<EditClip> obstruction(const platform::Uuid& clipID, const TimelineState& state);

// Ids to delete, by kind.
struct Deletion {
    std::unordered_set<platform::Uuid> clips, texts, looks, shapes, cues;
    bool operator==(const Deletion&) const = default;
};
// Deletes the items; with `includeLinked` the clips linked to deleted clips go too. With
// `closeGaps` the main track closes exactly the spans the deleted main-track clips covered (a
// gap that was there before stays). Lanes left empty are dropped.
void deleteItems(const Deletion& deletion, bool closeGaps, bool includeLinked, TimelineState& state);

}  // namespace tavlen::AITimelineEdits
