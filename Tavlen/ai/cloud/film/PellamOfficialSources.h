#pragma once
// The reference sources of an official shot: which files, in which roles and order, and the
// present identity of each. Every step that compares reference sources makes them here.
#include "mcp-kit/JSONValue.h"

#include <vector>

namespace tavlen {

struct PellamReference;

namespace PellamOfficialGenerateTool {

// One {"role", "type", "file"} per reference, in order; "file" is the file's identity (path,
// device, inode, size, modification time). An empty array for no references. Throws the
// file-identity error of the first file whose attributes cannot be read.
mcpkit::JSONValue sourcesJSON(const std::vector<PellamReference>& references);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
