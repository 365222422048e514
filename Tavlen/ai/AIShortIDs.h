#pragma once
// Short item ids and track names as the AI sees them: each UUID cut to the shortest length at
// which every item of the timeline is still told apart, and tracks named V1, V2…, A1, A2….
#include "Tavlen/editor/timeline/TrackSlot.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct TimelineState;

class AIShortIDs {
public:
    explicit AIShortIDs(std::vector<platform::Uuid> ids);
    // Every item of the timeline: clips (main, overlay, audio lanes), texts, looks, shapes, then
    // the cues of the subtitles and of their translation.
    static AIShortIDs of(const TimelineState& timeline);
    static std::vector<platform::Uuid> collect(const TimelineState& timeline);

    std::size_t length() const { return length_; }
    std::string shortID(const platform::Uuid& id) const;
    // The one item whose id begins with the text; throws an AIToolError worded for the AI.
    platform::Uuid resolve(std::string_view text) const;

private:
    std::vector<platform::Uuid> ids_;
    std::vector<std::string> texts_;  // lower-case canonical texts, in the order of ids_
    std::size_t length_ = 8;
};

std::string aiTrackName(TrackSlot slot);

enum class AIItemKind { clip, text, filter, shape, cue };
// What kind of item of the timeline has the id; nothing when none has it.
std::optional<AIItemKind> findTimelineItem(const platform::Uuid& id, const TimelineState& timeline);

// Where a track argument points: an existing track, or a new lane above or below the others.
struct AITrackTarget {
    enum class Kind { main, overlay, audio, newOverlayTop, newAudioBottom };
    Kind kind = Kind::main;
    int lane = 0;
    bool operator==(const AITrackTarget&) const = default;
};

// Throws an AIToolError for a name that is no track of a timeline with these lane counts.
AITrackTarget parseAITrack(std::string_view text, std::size_t overlayLanes, std::size_t audioLanes);

}  // namespace tavlen
