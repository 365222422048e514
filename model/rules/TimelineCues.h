#pragma once
// The subtitle cues of a timeline state: both tracks read together, and changes that run
// on the original document and its companion and store them back.

#include "model/timeline/TimelineState.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavlen::TimelineCues {

// The original cues, then the translation cues, each in document order.
std::vector<SubtitleCue> allSubtitleCues(const TimelineState& state);
const SubtitleCue* subtitleCue(const TimelineState& state, const platform::Uuid& id);

// TimelineState::withSubtitleDocument, for callers that hold the state by reference.
void withSubtitleDocument(TimelineState& state, bool creatingIfMissing,
                          const std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)>& change);

// Removes the cues from both tracks with their links, metadata and hidden marks; no
// document, no change.
void deleteSubtitleCues(TimelineState& state, const std::unordered_set<platform::Uuid>& ids);

// Moves the cues to their new starts, each keeping its length. Without a document nothing
// changes unless `creatingIfMissing`.
void setCueStarts(TimelineState& state, const std::unordered_map<platform::Uuid, double>& starts,
                  bool creatingIfMissing);

// Removes the `deleting` cues, then sets the new timings; no document, no change.
void applyCueEdits(TimelineState& state,
                   const std::unordered_map<platform::Uuid, SubtitleTrackEditing::Timing>& timings,
                   const std::unordered_set<platform::Uuid>& deleting);

// Adds the ids to (or removes them from) the companion's hidden cues. Without a document
// and without `creatingDocument` nothing happens.
void setSubtitleCuesHidden(TimelineState& state, bool hidden, const std::unordered_set<platform::Uuid>& ids,
                           bool creatingDocument);

bool isCueHidden(const TimelineState& state, const platform::Uuid& id);

}  // namespace tavlen::TimelineCues
