#pragma once
// The production parts of get_timeline and save_project: the report of a stored plan with the
// fingerprints an agent echoes when it records observations, the source geometry of a bound
// clip, and the authoring step that turns the agent's plan into the one to install. Both the
// report and the authoring step run off the main thread on captured copies.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

namespace tavlen {
struct EditClip;
struct TimelineState;
class PellamCatalog;
}  // namespace tavlen

namespace tavlen::AIFilmProductionCapture {
struct Capture;
}

namespace tavlen::AIFilmProductionTools {

// get_timeline's "production" member for a timeline whose plan is present (a capture's
// evaluation): the valid form with the plan, "expected_snapshots" and "readiness", or the invalid
// form naming the first failure. Never fails.
mcpkit::JSONValue productionReport(const TimelineState& timeline, const std::set<std::filesystem::path>& readableFiles);

// The nine members of the clip's source span and used project frames, or null for a still.
mcpkit::JSONValue sourceGeometry(const EditClip& clip, const TimelineState& timeline);

// The plan to install for save_project's "production" argument, none when it is to be removed.
// Refuses a stale `expectedRevision` with "Production changed; read get_timeline again before
// authoring."; the authoring rules' refusals pass through unchanged.
std::optional<FilmProductionState> authoredProduction(const mcpkit::JSONValue& production,
                                                      std::int64_t expectedRevision,
                                                      const AIFilmProductionCapture::Capture& capture,
                                                      const std::set<std::filesystem::path>& readableFiles,
                                                      const PellamCatalog* catalog);

inline constexpr std::string_view staleRevisionMessage =
    "Production changed; read get_timeline again before authoring.";

}  // namespace tavlen::AIFilmProductionTools
