#pragma once
// The copy of a project that production work is judged against (taken and tested for currency
// on the main thread), the evidence files the AI may read for it, and the check that guards a
// paid film generation with the request's production identity.
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {
class VideoEditProject;
class AIWorkspace;
class AIAccessStore;
class PellamCatalog;
struct BurnInStyle;
}  // namespace tavlen

namespace tavlen::AIFilmProductionCapture {

// An immutable copy of what the plan is judged against; holds no reference to the project.
struct Capture {
    TimelineState original;    // the project's state at the capture
    TimelineState evaluation;  // original, with the burn-in tool's style standing in for a missing subtitle style
    std::uint64_t generation = 0;  // the project's document generation at the capture

    bool operator==(const Capture&) const = default;
};

// Main thread. The stand-in style is the burn-in tool's current one.
Capture capture(const VideoEditProject& project);
Capture capture(const VideoEditProject& project, const BurnInStyle& standIn);
// Main thread. The same document generation, an equal state and the same effective subtitle
// style (the project's own, or the burn-in tool's when it has none).
bool isCurrent(const VideoEditProject& project, const Capture& capture);
bool isCurrent(const VideoEditProject& project, const Capture& capture, const BurnInStyle& standIn);

// Who decides what the AI may read without asking: the permission mode and the AI workspace.
struct ReadAccess {
    const AIWorkspace& workspace;
    const AIAccessStore& access;
    std::optional<AICallContext> context;  // the call's, when there is one
};

// Main thread. Full access, or the workspace lets the AI read the file for the project.
bool isReadable(const std::filesystem::path& file, const VideoEditProject& project, const ReadAccess& access);
// Main thread. The subset of `files` that isReadable holds for.
ReadableFiles readableFiles(const std::set<std::filesystem::path>& files, const VideoEditProject& project,
                            const ReadAccess& access);

// The ids of the graph shots at those positions; positions beyond the end are skipped.
std::set<std::string> shotIDs(const std::set<std::size_t>& positions,
                              const std::vector<AIFilmProductionGraph::Shot>& shots);

// The paid-generation check: the requested film record and render must be exactly the plan's
// shot, every bound output, saved anchor and prepared reference of it still current. Returns
// {"production_revision", "shot_id", "shot_revision", "identity"}; throws the first failure
// (PellamFilmError under "production", or a passed-through refusal). Pure; any thread.
mcpkit::JSONValue checkOfficialRequest(const PellamFilm& film, const PellamFilm::Render& render,
                                       const TimelineState& timeline, std::uint64_t generation,
                                       const PellamCatalog& catalog, const ReadableFiles& readableFiles,
                                       const mcpkit::JSONValue& preparedSources);

// The identity, or the failure of the check (or of the project changing meanwhile).
using Checked = std::variant<mcpkit::JSONValue, std::exception_ptr>;
using Cancelled = std::shared_ptr<std::atomic<bool>>;

// Main thread. Captures the project, runs the check on the "Tavlen.MediaRead.analysis" queue
// and answers `done` once, on the main thread; a project that changed (or went away) or a set
// `cancelled` flag meanwhile wins over the check's own result.
void checkProductionSources(const PellamFilm& film, const PellamFilm::Render& render, const PellamCatalog& catalog,
                            VideoEditProject& project, const mcpkit::JSONValue& preparedSources,
                            const ReadAccess& access, Cancelled cancelled, std::function<void(Checked)> done);

}  // namespace tavlen::AIFilmProductionCapture
