#pragma once
// The typed plan of a timeline's stored production object. The timeline keeps a plan it cannot
// read strictly as it was stored, so every production reader goes through here and refuses such a
// plan until the agent authors it again.
#include "core/film/FilmProductionState.h"

#include <optional>

namespace tavlen {
struct StoredFilmProduction;
struct TimelineState;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {

// The stored plan read strictly. A plan that fails is refused as a PellamFilmError whose field is
// "production." and the reader's field path ("production.shots[0].film") and whose message is the
// reader's.
FilmProductionState storedPlan(const StoredFilmProduction& stored);
// The timeline's plan through storedPlan, or none when it holds none.
std::optional<FilmProductionState> storedPlan(const TimelineState& timeline);

}  // namespace tavlen::AIFilmProductionGraph
