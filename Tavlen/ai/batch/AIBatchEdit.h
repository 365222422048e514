#pragma once
// The all-or-nothing commit that AI timeline edits go through. A batch holds the project's
// timeline as it was when the edit began and a working copy that every entry changes in turn;
// preparing it never touches the project. The commit refuses when the project's timeline moved
// on meanwhile, else installs the copy as one "Edit Timeline" undo step after the magnet,
// Linkage and lane-colour rules of every timeline edit, and reports what those rules did. The
// entry list check and the wording of a failed entry are shared by the batch tools. Main
// thread only.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavlen {

class VideoEditProject;

struct AIBatchEdit {
    static constexpr std::size_t mostEntries = 100;
    static constexpr const char* timelineMovedText =
        "The timeline changed while Orvik was preparing this batch. Nothing was applied; call get_timeline and retry.";

    // What the magnet and Linkage did in a commit; all zero and empty when nothing changed, for
    // a plain commit, and (the Linkage fields) while Linkage is off.
    struct Settlement {
        int linkageMoved = 0;
        int linkageDeleted = 0;
        int magnetMoved = 0;
        std::unordered_set<platform::Uuid> shortenedSubtitles;
        std::unordered_set<platform::Uuid> leftSubtitles;
        int deletedSubtitles = 0;
        bool operator==(const Settlement&) const = default;
    };

    TimelineState before;
    TimelineState next;

    // A batch of the project's timeline as it is now.
    static AIBatchEdit begin(const TimelineState& state) { return {state, state}; }

    // The entries under `key`: 1 to 100 JSON objects, in their order.
    static std::vector<mcpkit::JSONValue::Object> validateEntries(const AIToolArguments& arguments, std::string_view key,
                                                                  mcpkit::MCPToolName tool);
    // The refusal of the whole call when entry `index` failed with `error`.
    static AIToolError failure(const std::exception& error, std::string_view key, std::size_t index);
    // Installs the batch in `project` (its only write). `rebuild` lets the preview follow;
    // `plain` installs the copy as it is, without the magnet and Linkage; `deleteUncovered` lets
    // Linkage delete the items whose V1 material the batch removed instead of leaving them.
    // Throws AIToolError and changes nothing when the project's timeline is no longer `before`.
    static Settlement commit(const AIBatchEdit& batch, VideoEditProject& project, bool rebuild, bool plain,
                             bool deleteUncovered = false);
};

}  // namespace tavlen
