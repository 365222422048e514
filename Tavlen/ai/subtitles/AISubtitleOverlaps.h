#pragma once
// Which of a project's own subtitle lines, shown while a clip plays, would be drawn over text
// found in the clip's picture (watermarks, fixed titles, a burned-in subtitle band), so the AI
// can shorten, move or cover them. The look tool adds these keys to its answer for a clip.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineRect.h"
#include "Tavlen/media/perception/AITextRegions.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "mcp-kit/JSONValue.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlen {

struct EditClip;
struct TimelineState;

struct AISubtitleOverlaps {
    struct Mark {
        std::string name;
        std::vector<TimelineRect> rects;  // fractions of the canvas
    };
    struct Overlap {
        platform::Uuid cueID;
        SubtitleTrack track = SubtitleTrack::original;
        std::string text;
        QRectF box;
        std::vector<std::string> marks;
        mcpkit::JSONValue json(const AIShortIDs& ids) const;
    };
    using Line = std::pair<SubtitleCue, SubtitleTrack>;
    static constexpr std::size_t mostListed = 40;

    static void report(mcpkit::JSONValue::Object& answer, const AITextRegions::Report& text, const EditClip& clip,
                       const TimelineState& timeline, const BurnInStyle& style, const AIShortIDs& ids,
                       double canvasWidth, double canvasHeight);
    static std::vector<Line> cues(const std::vector<SubtitleCue>& layer, SubtitleTrack track, double from, double to);
    static std::vector<Overlap> overlaps(const std::vector<Mark>& marks,
                                         const std::unordered_map<platform::Uuid, SubtitleLineBox>& boxes,
                                         const std::vector<Line>& lines);
};

}  // namespace tavlen
