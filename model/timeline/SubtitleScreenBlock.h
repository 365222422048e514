#pragma once
// The boxes of subtitle text drawn on the frame: the original track, the translation, or both
// in one box (the translation under the original) while the translation has no layout of its
// own. Time slicing is left to whoever draws them.
#include "model/timeline/TimelineState.h"
#include "core/subtitles/SubtitleTimeSlicing.h"
#include "core/tracks/SubtitleTrack.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct SubtitleScreenBlock {
    std::vector<SubtitleTrack> tracks;  // original, translation, or original then translation
    SubtitleTimeSlicing::Layers layers;  // one visible cue list per track, same order
    std::optional<SubtitleLayout> layout;
    std::optional<SubtitleWordHighlight> highlight;

    friend bool operator==(const SubtitleScreenBlock&, const SubtitleScreenBlock&) = default;

    // The tracks' names joined with "+", e.g. "original+translation".
    std::string blockKey() const;
    // What that track of the block shows at `time`; nothing when the block lacks the track.
    std::optional<std::string> text(SubtitleTrack track, double time) const;
    bool holds(SubtitleTrack track) const;

};

// The blocks a state draws, the original track's first.
std::vector<SubtitleScreenBlock> subtitleScreenBlocks(const TimelineState& state);

const char* rawName(SubtitleTrack track);

}  // namespace tavlen
