#pragma once
// A checked sync_voiceover request: the old paragraphs in order, each with the new narration
// clip that replaces it and the pictures, titles, shapes and cues that follow it; where the new
// edit starts and the narration's spoken language. Read against the timeline as it is at the
// call, changing nothing. Main thread.
#include "platform/system/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct AIToolArguments;
class AIShortIDs;
struct TimelineState;

struct AIVoiceoverSyncInput {
    enum class Fit { speed, trim, freeze };

    struct Picture {
        platform::Uuid id;
        Fit fit = Fit::speed;
        bool operator==(const Picture&) const = default;
    };

    struct Paragraph {
        double from = 0;  // old timeline seconds
        double to = 0;
        platform::Uuid voice;                    // the new narration clip
        std::optional<platform::Uuid> replaces;  // the old narration clip, removed by the sync
        std::vector<Picture> pictures;
        std::vector<platform::Uuid> texts;
        std::vector<platform::Uuid> shapes;
        std::vector<platform::Uuid> subtitles;
        bool operator==(const Paragraph&) const = default;
    };

    std::vector<Paragraph> paragraphs;  // 1 to 100
    double start = 0;                   // where the first paragraph begins on the new timeline
    std::string language;               // as the AI wrote it, never "auto"

    bool operator==(const AIVoiceoverSyncInput&) const = default;

    // Throws AIToolError; the first refusal ends the reading.
    static AIVoiceoverSyncInput read(const AIToolArguments& arguments, const TimelineState& timeline);

    static Paragraph paragraph(const AIToolArguments& entry, const std::vector<Paragraph>& before, const AIShortIDs& ids,
                               std::set<platform::Uuid>& mapped, const TimelineState& timeline);
    static platform::Uuid claim(std::string_view text, const AIShortIDs& ids, std::set<platform::Uuid>& mapped);
    static std::vector<platform::Uuid> claimList(std::string_view key, const AIToolArguments& arguments, const AIShortIDs& ids,
                                                 std::set<platform::Uuid>& mapped);
};

std::string_view rawValue(AIVoiceoverSyncInput::Fit fit);

}  // namespace tavlen
