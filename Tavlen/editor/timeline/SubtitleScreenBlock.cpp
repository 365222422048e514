/*
 * Decides which subtitle blocks are on screen and what each one says. subtitleScreenBlocks turns
 * the timeline state into one or two blocks, each pairing a list of tracks with a list of cue
 * layers by position. A block then answers lookups from its own tracks and layers, without the
 * state.
 */
#include "Tavlen/editor/timeline/SubtitleScreenBlock.h"

#include "Tavlen/editor/timeline/SubtitleVisibleCues.h"

#include <algorithm>

namespace tavlen {

const char* rawName(SubtitleTrack track) { return toString(track); }

std::string SubtitleScreenBlock::blockKey() const {
    std::string key;
    for (std::size_t i = 0; i < tracks.size(); ++i) key += (i ? "+" : "") + std::string(rawName(tracks[i]));
    return key;
}

bool SubtitleScreenBlock::holds(SubtitleTrack track) const {
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

// The track's position in tracks selects its layer, so both lists must keep the same order. An
// unheld track, a missing layer or a time with nothing to display gives no text.
std::optional<std::string> SubtitleScreenBlock::text(SubtitleTrack track, double time) const {
    const auto at = std::find(tracks.begin(), tracks.end(), track);
    const auto index = static_cast<std::size_t>(at - tracks.begin());
    if (at == tracks.end() || index >= layers.size()) return std::nullopt;
    const auto shown = SubtitleTimeSlicing::display(time, {layers[index]}, false);
    if (!shown) return std::nullopt;
    return shown->text;
}

std::vector<SubtitleScreenBlock> subtitleScreenBlocks(const TimelineState& state) {
    const bool original = !state.subtitleHidden && state.subtitle;
    const bool translation = !state.translationHidden && state.subtitleCompanion && state.subtitleCompanion->translation;
    std::vector<SubtitleScreenBlock> out;
    // Without a translation layout of its own, the translation shares one block with the original.
    // Once it has one, the two blocks below are built separately.
    if (original && translation && !state.translationLayout) {
        out.push_back({{SubtitleTrack::original, SubtitleTrack::translation},
                       {SubtitleVisibleCues::cues(state, false), SubtitleVisibleCues::cues(state, true)},
                       state.subtitleLayout,
                       state.subtitleHighlight});
        return out;
    }
    if (original)
        out.push_back({{SubtitleTrack::original}, {SubtitleVisibleCues::cues(state, false)}, state.subtitleLayout,
                       state.subtitleHighlight});
    // Alone on screen, the translation still falls back to the subtitle layout.
    if (translation)
        out.push_back({{SubtitleTrack::translation},
                       {SubtitleVisibleCues::cues(state, true)},
                       state.translationLayout ? state.translationLayout : state.subtitleLayout,
                       state.subtitleHighlight});
    return out;
}

}  // namespace tavlen
