/*
 * Looks up and edits the subtitle cues of a timeline state, which keeps the original document
 * apart from a companion holding the translation and the hidden cue ids. Edits to cues go through
 * withSubtitleDocument, which hands both parts to a change function and keeps the companion only
 * if it has persistent data. Hiding touches the companion alone and does its own write-back by the
 * same rule.
 */
#include "Tavlen/editor/rules/TimelineCues.h"

namespace tavlen::TimelineCues {

std::vector<SubtitleCue> allSubtitleCues(const TimelineState& state) {
    std::vector<SubtitleCue> out;
    if (state.subtitle) out = state.subtitle->cues;
    if (state.subtitleCompanion && state.subtitleCompanion->translation) {
        const auto& t = state.subtitleCompanion->translation->cues;
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// The original is searched before the translation, so it wins if both hold the id. The pointer
// leads into the state's own cues, so do not keep it across an edit of them.
const SubtitleCue* subtitleCue(const TimelineState& state, const platform::Uuid& id) {
    if (state.subtitle)
        for (const auto& c : state.subtitle->cues)
            if (c.id == id) return &c;
    if (state.subtitleCompanion && state.subtitleCompanion->translation)
        for (const auto& c : state.subtitleCompanion->translation->cues)
            if (c.id == id) return &c;
    return nullptr;
}

// The document is edited in place, but the companion is a copy that replaces the state's one
// afterwards. A callback must change the companion it is given, as a change made straight to
// state.subtitleCompanion would be overwritten.
void withSubtitleDocument(TimelineState& state, bool creatingIfMissing,
                          const std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)>& change) {
    if (!state.subtitle) {
        if (!creatingIfMissing) return;
        SubtitleDocumentModel empty;
        empty.format = SubtitleFormat::ass;
        state.subtitle = std::move(empty);
    }
    SubtitleCompanion companion = state.subtitleCompanion.value_or(SubtitleCompanion{});
    change(state.subtitle.edit(), companion);
    if (companion.hasPersistentData())
        state.subtitleCompanion = std::move(companion);
    else
        state.subtitleCompanion.reset();
}

void deleteSubtitleCues(TimelineState& state, const std::unordered_set<platform::Uuid>& ids) {
    if (ids.empty()) return;
    withSubtitleDocument(state, false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::removeCues(ids, original, companion);
    });
}

// An empty map is skipped only when no document may be created; with creatingIfMissing the call
// still goes through and creates the missing one.
void setCueStarts(TimelineState& state, const std::unordered_map<platform::Uuid, double>& starts,
                  bool creatingIfMissing) {
    if (starts.empty() && !creatingIfMissing) return;
    withSubtitleDocument(state, creatingIfMissing, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setStarts(starts, original, companion);
    });
}

// Removal runs before the timings, so these are applied to the cues that remain.
void applyCueEdits(TimelineState& state,
                   const std::unordered_map<platform::Uuid, SubtitleTrackEditing::Timing>& timings,
                   const std::unordered_set<platform::Uuid>& deleting) {
    withSubtitleDocument(state, false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::removeCues(deleting, original, companion);
        SubtitleTrackEditing::setTimings(timings, original, companion);
    });
}

void setSubtitleCuesHidden(TimelineState& state, bool hidden, const std::unordered_set<platform::Uuid>& ids,
                           bool creatingDocument) {
    if (!state.subtitle && !creatingDocument) return;
    SubtitleCompanion companion = state.subtitleCompanion.value_or(SubtitleCompanion{});
    // Ids are stored without checking that a cue has them. Showing the last hidden cue can leave
    // the companion with nothing persistent, and it is then dropped from the state.
    for (const auto& id : ids) {
        if (hidden)
            companion.hiddenCueIDs.insert(id);
        else
            companion.hiddenCueIDs.erase(id);
    }
    if (companion.hasPersistentData())
        state.subtitleCompanion = std::move(companion);
    else
        state.subtitleCompanion.reset();
}

bool isCueHidden(const TimelineState& state, const platform::Uuid& id) {
    return state.subtitleCompanion && state.subtitleCompanion->hiddenCueIDs.contains(id);
}

}  // namespace tavlen::TimelineCues
