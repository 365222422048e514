/*
 * Works out which subtitle cues and tracks can be seen. trackDocument picks the original or the
 * translated document, cues filters and sorts its entries, and document returns a copy holding
 * just those. visibleTrackChoice looks at the track-level hidden flags, which the cue functions do
 * not check.
 */
#include "Tavlen/editor/timeline/SubtitleVisibleCues.h"

#include "core/tracks/SubtitleTrackEditing.h"

#include <algorithm>

namespace tavlen::SubtitleVisibleCues {
namespace {

const SubtitleDocumentModel* trackDocument(const TimelineState& state, bool translation) {
    if (!translation) return state.subtitle ? &*state.subtitle : nullptr;
    if (state.subtitleCompanion && state.subtitleCompanion->translation) return &*state.subtitleCompanion->translation;
    return nullptr;
}

}  // namespace

std::vector<SubtitleCue> cues(const TimelineState& state, bool translation) {
    std::vector<SubtitleCue> out;
    const SubtitleDocumentModel* document = trackDocument(state, translation);
    if (!document) return out;
    // Without a companion no cue can be hidden. One set of hidden ids serves both tracks, so an id
    // in it drops the cue from either.
    for (const SubtitleCue& cue : document->cues)
        if (!state.subtitleCompanion || !state.subtitleCompanion->hiddenCueIDs.contains(cue.id))
            out.push_back(cue);
    // Stable, so cues with equal starts keep their document order.
    std::stable_sort(out.begin(), out.end(), [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    return out;
}

std::optional<SubtitleDocumentModel> document(const TimelineState& state, bool translation) {
    const SubtitleDocumentModel* original = trackDocument(state, translation);
    if (!original) return std::nullopt;
    SubtitleDocumentModel shown = *original;
    // Replaces the cue list on the copy, leaving the state's document untouched.
    shown.cues = cues(state, translation);
    return shown;
}

std::optional<SubtitleTrackChoice> visibleTrackChoice(const TimelineState& state) {
    const bool original = !state.subtitleHidden && state.subtitle;
    const bool translated = !state.translationHidden && trackDocument(state, true);
    if (original && translated) return SubtitleTrackChoice::bilingual;
    if (original) return SubtitleTrackChoice::original;
    if (translated) return SubtitleTrackChoice::translation;
    return std::nullopt;
}

}  // namespace tavlen::SubtitleVisibleCues
