#pragma once
// Authoring a film production plan: the AI's plan JSON checked against the stored plan and the
// captured project, and turned into the plan to store. Unchanged evidence is kept as stored;
// new or changed evidence must match the project now. Pure apart from the file identities the
// fingerprints read; runs off the main thread on captured copies.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {
struct TimelineState;
class AIShortIDs;
class PellamCatalog;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {

struct Shot;

// The plan to store for the agent's `production` object. `expectedRevision` (at least 0) is
// the revision the agent read, already checked against `stored` by the caller; `readableFiles`
// are the evidence images the agent may read; `catalog` is the cached model catalogue (none when
// nothing is cached; never fetched here). Returns `*stored` itself when nothing changed, else the
// new plan at expectedRevision + 1. Throws the first failure: a PellamFilmError, the short-id
// resolver's AIToolError or an encoder's error, unchanged.
FilmProductionState validateAuthored(const mcpkit::JSONValue& production, std::int64_t expectedRevision,
                                     const std::optional<FilmProductionState>& stored,
                                     const TimelineState& timeline,
                                     const std::set<std::filesystem::path>& readableFiles,
                                     const PellamCatalog* catalog);

// One element of "shots" at position `index`: its record with film, render and output clip set,
// and no binding, review or anchors yet. `stored` are the stored plan's graph shots.
FilmProductionState::Shot authoredShot(const mcpkit::JSONValue& value, std::size_t index,
                                       const std::vector<Shot>& stored, const AIShortIDs& ids);

// The output binding to store for the shot's "output_binding" member (`value` a null pointer
// when the member is missing): kept, echoed, or the bound clip's current fingerprint.
// `shot` is the new graph shot, `stored` the stored graph shot of the same id (or null).
std::optional<std::string> authoredOutputBinding(const mcpkit::JSONValue* value, const Shot& shot,
                                                 const Shot* stored, const TimelineState& timeline);

}  // namespace tavlen::AIFilmProductionGraph
