/*
 * Reads a stored production object into a typed plan and turns reading failures into
 * PellamFilmError, so callers handle a single error type whose field points at the part that could
 * not be read.
 */
#include "Tavlen/ai/film/AIFilmStoredPlan.h"

#include "Tavlen/media/frames/PellamFilmError.h"
#include "core/coding/DecodingError.h"
#include "core/film/StoredFilmProduction.h"
#include "model/timeline/TimelineState.h"

namespace tavlen::AIFilmProductionGraph {

FilmProductionState storedPlan(const StoredFilmProduction& stored) {
    try {
        return stored.plan();
    } catch (const coding::DecodingError& e) {
        const std::string& path = e.keyPath();
        std::string field = "production";
        // A path that begins with an index is joined without a dot: "[0].id" gives
        // "production[0].id", while "shots[0]" gives "production.shots[0]".
        if (!path.empty()) field += (path.front() == '[' ? "" : ".") + path;
        throw PellamFilmError(std::move(field), e.reason());
    } catch (const std::exception& e) {
        // The stored object itself (not one of its fields) is what cannot be read.
        throw PellamFilmError("production", e.what());
    }
}

std::optional<FilmProductionState> storedPlan(const TimelineState& timeline) {
    if (!timeline.production) return std::nullopt;
    return storedPlan(*timeline.production);
}

}  // namespace tavlen::AIFilmProductionGraph
