#pragma once
// The bound on how many entries a list argument may hold (a batch's edits, a call's clips, files
// or lines), checked by the router on the list's length alone, before anything reads an entry:
// an oversized call costs nothing and holds no other client up. The tool bodies keep their own
// check, with the same words, for callers that reach them directly.
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>
#include <string>

namespace tavlen::AIEntryCounts {

// The refusal of a call whose list holds more entries than its tool takes; nothing otherwise.
std::optional<std::string> refusal(mcpkit::MCPToolName tool, const mcpkit::JSONValue& arguments);

}  // namespace tavlen::AIEntryCounts
