#pragma once
// One edit_subtitles request read whole and checked against the timeline before anything
// changes (changes, additions, deletions, merges, find-and-replace, the punctuation strip), its
// application to the two subtitle tracks, and where each line is drawn on the frame.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "core/tracks/SubtitleCompanion.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/text/Regex.h"
#include "platform/system/Uuid.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavlen {

struct TimelineState;

struct AISubtitleReplacement {
    enum class Tracks { original, translation, both };
    std::string find;
    std::string with;
    std::shared_ptr<const platform::text::Regex> regex;  // none: literal
    Tracks track = Tracks::both;

    static AISubtitleReplacement parse(const mcpkit::JSONValue& element, std::size_t index);
};

// What an edit did, by cue id, in the order it happened.
struct AISubtitleEditReport {
    std::vector<platform::Uuid> added, merged, rewritten, emptied;
    // Lines the deletions really removed (a line an earlier merge took is not counted).
    int deleted = 0;
};

struct AISubtitleEdits {
    struct Change {
        platform::Uuid id;
        std::optional<std::string> text;
        std::optional<double> start, end;
    };
    struct Addition {
        SubtitleTrack track = SubtitleTrack::original;
        double start = 0, end = 0;
        std::string text;
    };

    // Bounds of the AI's regular expressions, which run on the main thread: each match stops
    // at the time limit, and all matches of one call together within `budget`.
    static constexpr int regexTimeLimit = 300;  // ICU match steps, about milliseconds
    static constexpr int regexStackLimit = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds regexBudget{2000};

    std::vector<Change> changes;
    std::vector<Addition> additions;
    std::unordered_set<platform::Uuid> deletions;
    std::vector<std::vector<platform::Uuid>> merges;
    std::vector<AISubtitleReplacement> replacements;
    bool stripsPunctuation = false;

    bool isEmpty() const {
        return changes.empty() && additions.empty() && deletions.empty() && merges.empty() && replacements.empty() &&
               !stripsPunctuation;
    }

    // Throws AIToolError with the first refusal.
    static AISubtitleEdits parse(const AIToolArguments& arguments, const AIShortIDs& ids, const TimelineState& timeline);
    // Applies every kind in its fixed order. Throws AIToolError when a regular expression runs
    // past its bounds, or when a merge or a replacement would make a line longer than a project
    // keeps (naming it by `ids` when given); the documents are then thrown away by the caller.
    void apply(SubtitleDocumentModel& original, SubtitleCompanion& companion, AISubtitleEditReport& report,
               const AIShortIDs* ids = nullptr) const;
    static void stripPunctuation(SubtitleDocumentModel& original, SubtitleCompanion& companion,
                                 AISubtitleReplacement::Tracks tracks, AISubtitleEditReport& report);
};

// Where each line of the blocks is drawn on a frame of the given size with the style, by cue
// id; with a window, only the lines that overlap it (strictly); with `only`, only the lines of
// those ids (each line costs two measurements).
std::unordered_map<platform::Uuid, SubtitleLineBox> subtitleLineBoxes(
    const std::vector<SubtitleScreenBlock>& blocks, const BurnInStyle& style,
    const std::optional<std::pair<double, double>>& window, double videoWidth, double videoHeight,
    const std::unordered_set<platform::Uuid>* only = nullptr);

}  // namespace tavlen
