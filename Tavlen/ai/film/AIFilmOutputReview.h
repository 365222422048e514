#pragma once
// The output review an AI sends with a plan shot: read strictly into the stored review, and
// judged fresh when it is new or changed (made against the current output and cut, sampling
// every required frame). A review sent back unchanged is kept as stored.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {
struct TimelineState;
}

namespace tavlen::AIFilmProductionEvidence {

// The most samples a list of seconds may hold, and action records a review may hold.
inline constexpr std::size_t maximumSampleTimes = 128;
inline constexpr std::size_t maximumActionSamples = 24;

// At most 128 finite seconds in 0...86400, distinct and ascending; refusals under `field`.
std::vector<double> decodeSampleTimes(const mcpkit::JSONValue* value, const std::string& field);
// Element `index` of "action_samples"; `field` is the review's base path.
FilmProductionState::ActionSamples decodeActionSamples(const mcpkit::JSONValue& value, std::size_t index,
                                                       const std::string& field);
// None for a missing value or null, else the seam review read under `field`.
std::optional<FilmProductionState::SeamReview> decodeSeamReview(const mcpkit::JSONValue* value,
                                                                const std::string& field);
// Judges a new seam review on `side` ("previous" or "next") of shot `shotIndex` against the
// composed cut; `field` is the review's base path, refusals go under field + "." + side.
void checkSeamReview(const std::optional<FilmProductionState::SeamReview>& review, std::string_view side,
                     std::size_t shotIndex, const std::vector<AIFilmProductionGraph::Shot>& shots,
                     const TimelineState& timeline, const std::string& field);
// The review to store for shot `shotIndex` (none for a missing value or null): the stored review
// when the sent one equals it, else the sent one once every freshness rule holds. Throws the
// first failing rule as PellamFilmError under "production.shots[i].output_review".
std::optional<FilmProductionState::OutputReview> decodeOutputReview(
    const mcpkit::JSONValue* value, std::size_t shotIndex, const std::vector<AIFilmProductionGraph::Shot>& shots,
    const std::optional<FilmProductionState::OutputReview>& storedReview, const TimelineState& timeline);

}  // namespace tavlen::AIFilmProductionEvidence
