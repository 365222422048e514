#pragma once
// What the Linkage and the V1 magnet did in one committed edit, as the "linkage" and "magnet"
// entries of a tool's answer, so the AI's next call starts from the real timeline.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "model/edits/TimelineEditReport.h"
#include "mcp-kit/JSONValue.h"

#include <optional>

namespace tavlen {

// Nothing when the Linkage moved, deleted and left nothing; cues are named by `ids`, the short
// ids of the timeline after the commit.
std::optional<mcpkit::JSONValue> linkageNotes(const TimelineEditReport& report, const AIShortIDs& ids);
std::optional<mcpkit::JSONValue> linkageNotes(const AIBatchEdit::Settlement& settlement, const AIShortIDs& ids);
// Nothing below one moved clip.
std::optional<mcpkit::JSONValue> magnetNote(int magnetMoved);

}  // namespace tavlen
