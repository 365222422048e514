#pragma once
// Subtitle cues made from the timed words of placed voice-over clips, added to the project's
// original subtitle track inside the caller's edit; and the short file-name stem of a free text.
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/TimedWord.h"
#include "platform/system/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct TimelineState;


namespace AIVoiceoverSubtitles {

// One placed voice-over clip.
struct Piece {
    platform::Uuid clipID;
    double timelineStart = 0;  // seconds
    double duration = 0;       // seconds of the voice file
    std::int64_t laneRank = 1; // 1 + the audio lane index; 1 off the audio lanes
    std::vector<TimedWord> words;  // seconds from the start of the voice file
};

struct Result {
    std::vector<platform::Uuid> added;  // in insertion order
    int skipped = 0;                    // made cues that overlap cues already on the track
    std::optional<std::string> note;    // the refusal when the track is in another language
};

// Adds the cues of the pieces to the timeline's subtitle document and companion (only those
// change). Refuses with a note, changing nothing, when the track is in another language than
// `language` (a base code such as "en"). Never throws.
Result add(const std::vector<Piece>& pieces, const std::string& language, const SubtitleSegmentationConfig& config,
           TimelineState& timeline);

}  // namespace AIVoiceoverSubtitles


}  // namespace tavlen
