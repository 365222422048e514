#pragma once
// What the plan JSON and output review tests share: graph shots of a stored story, and a way to
// judge a JSON value with jq.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <string>
#include <vector>

namespace planjsontest {

using mcpkit::JSONValue;

inline std::vector<tavlen::AIFilmProductionGraph::Shot> graphShots(
    const std::vector<tavlen::FilmProductionState::Shot>& records) {
    std::vector<tavlen::AIFilmProductionGraph::Shot> shots;
    for (const auto& record : records) shots.push_back(tavlen::AIFilmProductionGraph::Shot::decode(record));
    return shots;
}

// jq's compact answer to `filter` over the value (its output without the final line break), or
// an empty text when jq failed. The value goes in as an argument: plans of these tests are small.
inline std::string jq(const JSONValue& value, const std::string& filter) {
    const auto result = mediatest::runTool({"jq", "-n", "-c", "--argjson", "value", value.encodedData(),
                                            "$value | (" + filter + ")"});
    if (result.exitCode != 0) return {};
    std::string out = result.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace planjsontest
