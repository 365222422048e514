/*
 * Decides which subtitle boxes a timeline state draws and answers what a given track of a box
 * shows at a given time. TimelineState builds the blocks with tracks and layers in matching order,
 * and text() relies on that order to find a track's cues.
 */
#include "model/timeline/SubtitleScreenBlock.h"


#include <algorithm>

namespace tavlen {

const char* rawName(SubtitleTrack track) { return toString(track); }

std::string SubtitleScreenBlock::blockKey() const {
    std::string key;
    // The separator goes before each name but the first. The std::string is needed because two C
    // strings cannot be joined with +.
    for (std::size_t i = 0; i < tracks.size(); ++i) key += (i ? "+" : "") + std::string(rawName(tracks[i]));
    return key;
}

bool SubtitleScreenBlock::holds(SubtitleTrack track) const {
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

std::optional<std::string> SubtitleScreenBlock::text(SubtitleTrack track, double time) const {
    const auto at = std::find(tracks.begin(), tracks.end(), track);
    const auto index = static_cast<std::size_t>(at - tracks.begin());
    // The second test covers a block with fewer layers than tracks, where the index would run past
    // the end.
    if (at == tracks.end() || index >= layers.size()) return std::nullopt;
    // Only this track's layer is passed, so the text of the block's other track cannot turn up in
    // the result.
    const auto shown = SubtitleTimeSlicing::display(time, {layers[index]}, false);
    if (!shown) return std::nullopt;
    return shown->text;
}

std::vector<SubtitleScreenBlock> subtitleScreenBlocks(const TimelineState& state) {
    return state.subtitleScreenBlocks();
}

std::vector<SubtitleScreenBlock> TimelineState::subtitleScreenBlocks() const {
    // Only the two flags decide which blocks exist: a shown track whose cues are all hidden
    // still has its (empty) box. Time slicing is left to whoever draws them.
    const bool original = isSubtitleTrackShown(false);
    const bool translation = showsTranslation();
    std::vector<SubtitleScreenBlock> out;
    if (original && translation && !translationLayout) {
        out.push_back({{SubtitleTrack::original, SubtitleTrack::translation},
                       {visibleSubtitleCues(false), visibleSubtitleCues(true)},
                       subtitleLayout,
                       subtitleHighlight});
        return out;
    }
    if (original) out.push_back({{SubtitleTrack::original}, {visibleSubtitleCues(false)}, subtitleLayout, subtitleHighlight});
    // Reached with both tracks shown only if the translation has its own layout. Shown alone
    // without one, it takes the original's layout.
    if (translation)
        out.push_back({{SubtitleTrack::translation},
                       {visibleSubtitleCues(true)},
                       translationLayout ? translationLayout : subtitleLayout,
                       subtitleHighlight});
    return out;
}

}  // namespace tavlen
