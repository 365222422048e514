/*
 * Forwards each query to the TimelineState member that answers it, so the rules of visibility stay
 * there; translation selects the translation track when true, the original when false.
 */
#include "model/timeline/SubtitleVisibleCues.h"

namespace tavlen::SubtitleVisibleCues {

std::vector<SubtitleCue> cues(const TimelineState& state, bool translation) {
    return state.visibleSubtitleCues(translation);
}

std::optional<SubtitleDocumentModel> document(const TimelineState& state, bool translation) {
    return state.visibleSubtitleDocument(translation);
}

std::optional<SubtitleTrackChoice> visibleTrackChoice(const TimelineState& state) {
    return state.visibleSubtitleTrackChoice();
}

}  // namespace tavlen::SubtitleVisibleCues
