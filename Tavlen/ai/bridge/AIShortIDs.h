#pragma once
// Short item ids and track names as the AI sees them: each UUID cut to the shortest length at
// which every item of the timeline is still told apart, and tracks named V1, V2…, A1, A2….
#include "Tavlen/editor/import/MediaImportLanding.h"
#include "model/timeline/TrackSlot.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIShortIDs {
public:
    explicit AIShortIDs(std::vector<platform::Uuid> ids);
    // Every item of the timeline: clips (main, overlay, audio lanes), texts, looks, shapes, then
    // the cues of the subtitles and of their translation.
    explicit AIShortIDs(const TimelineState& timeline);
    static std::vector<platform::Uuid> collect(const TimelineState& timeline);

    std::size_t length() const { return length_; }
    std::string shortID(const platform::Uuid& id) const;
    // The one item whose id begins with the text; throws an AIToolError worded for the AI.
    platform::Uuid resolve(std::string_view text) const;

private:
    std::vector<platform::Uuid> ids_;
    std::vector<std::string> texts_;  // lower-case canonical texts, in the order of ids_
    std::vector<std::size_t> byText_;  // positions in ids_, in the order of their texts
    std::size_t length_ = 8;
};

std::string aiTrackName(TrackSlot slot);

enum class AIItemKind { clip, text, filter, shape, cue };
// What kind of item of the timeline has the id; nothing when none has it.
std::optional<AIItemKind> findTimelineItem(const platform::Uuid& id, const TimelineState& timeline);

// Where a track argument points: the main track, an existing lane, or a new video lane above
// (the name one past the last video track) or audio lane below the others. Throws an AIToolError
// for a name that is no track of the timeline.
TrackDropTarget parseAITrack(std::string_view text, const TimelineState& timeline);

}  // namespace tavlen
