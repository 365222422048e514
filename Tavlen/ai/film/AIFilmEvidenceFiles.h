#pragma once
// The evidence image files a production plan names: the PNGs its source anchors were extracted
// to, which the AI is granted to read. Whatever cannot be read is left out; nothing fails.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <set>
#include <vector>

namespace tavlen::AIFilmProductionCapture {

// The files at shots[i].anchors[j].source_frame.image.file of a plan as the AI sent it, each an
// absolute standardized path; other values are skipped.
std::set<std::filesystem::path> sourceFiles(const mcpkit::JSONValue& production);
// The files the stored anchors' evidence names; empty for more than 100 shots or a shot with 3
// or more anchors, and evidence over 32768 bytes is skipped.
std::set<std::filesystem::path> sourceFiles(const std::vector<FilmProductionState::Shot>& shots);

}  // namespace tavlen::AIFilmProductionCapture
