#pragma once
// The notes an AI edit's answer carries about what the project's own rules did after it: the
// Linkage (attached items moved or deleted, subtitle cues shortened, deleted or left) and the
// V1 magnet (clips closed up). Nothing when the rule did nothing.
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "mcp-kit/JSONValue.h"

#include <optional>

namespace tavlen {

class AIShortIDs;

std::optional<mcpkit::JSONValue> linkageNotes(const AIBatchEdit::Settlement& settlement, const AIShortIDs& ids);
std::optional<mcpkit::JSONValue> magnetNote(int moved);

}  // namespace tavlen
