/*
 * Reads and edits the subtitle cues held by a timeline state. Reads go straight to the state,
 * while changes pass through its withSubtitleDocument, which hands a callback the original
 * document and its companion to edit together. The work on the tracks is left to
 * SubtitleTrackEditing; hidden marks are set here, in the companion's id set.
 */
#include "model/rules/TimelineCues.h"

namespace tavlen::TimelineCues {

std::vector<SubtitleCue> allSubtitleCues(const TimelineState& state) { return state.allSubtitleCues(); }

const SubtitleCue* subtitleCue(const TimelineState& state, const platform::Uuid& id) { return state.subtitleCue(id); }

void withSubtitleDocument(TimelineState& state, bool creatingIfMissing,
                          const std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)>& change) {
    state.withSubtitleDocument(creatingIfMissing, change);
}

void deleteSubtitleCues(TimelineState& state, const std::unordered_set<platform::Uuid>& ids) {
    if (ids.empty()) return;
    withSubtitleDocument(state, false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::removeCues(ids, original, companion);
    });
}

void setCueStarts(TimelineState& state, const std::unordered_map<platform::Uuid, double>& starts,
                  bool creatingIfMissing) {
    // An empty map still goes on when `creatingIfMissing` is set, so the request to create the
    // document reaches the state.
    if (starts.empty() && !creatingIfMissing) return;
    withSubtitleDocument(state, creatingIfMissing, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setStarts(starts, original, companion);
    });
}

void applyCueEdits(TimelineState& state,
                   const std::unordered_map<platform::Uuid, SubtitleTrackEditing::Timing>& timings,
                   const std::unordered_set<platform::Uuid>& deleting) {
    withSubtitleDocument(state, false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        // Removal comes first, so the timings are set on tracks that have already lost the deleted
        // cues.
        SubtitleTrackEditing::removeCues(deleting, original, companion);
        SubtitleTrackEditing::setTimings(timings, original, companion);
    });
}

void setSubtitleCuesHidden(TimelineState& state, bool hidden, const std::unordered_set<platform::Uuid>& ids,
                           bool creatingDocument) {
    state.withSubtitleDocument(creatingDocument, [&](SubtitleDocumentModel&, SubtitleCompanion& companion) {
        for (const auto& id : ids) {
            // Ids are not checked against the cues, and hiding a hidden cue or showing a visible
            // one changes nothing.
            if (hidden)
                companion.hiddenCueIDs.insert(id);
            else
                companion.hiddenCueIDs.erase(id);
        }
    });
}

bool isCueHidden(const TimelineState& state, const platform::Uuid& id) {
    // Without a companion no cue counts as hidden.
    return state.subtitleCompanion && state.subtitleCompanion->hiddenCueIDs.contains(id);
}

}  // namespace tavlen::TimelineCues
