#pragma once
// Which settings of a paid generation request go beyond a model's low-cost draft setting, and
// the canonical text that approvals and confirmation tokens of a request are bound to.
#include "mcp-kit/JSONValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// What the draft rules read of a catalogue model.
struct AIDraftModel {
    std::string kind;  // "image", "video", ...
    std::map<std::string, std::vector<std::string>> resolutions;  // by input mode, as listed
    mcpkit::JSONValue::Object defaults;                           // "resolution", "duration", ...
};

struct AIGenerationRequest {
    std::string kind;
    std::string model;
    mcpkit::JSONValue::Object params;
};

// Images draft at their smallest size; other kinds at the smallest of at least 720, else the largest.
std::optional<std::string> draftResolution(const AIDraftModel& model, const std::string& mode);
// The reasons (resolution first, then duration) why the request is more than a draft; empty when it is not.
std::vector<std::string> draftLimitExcess(const mcpkit::JSONValue::Object& params, const AIDraftModel& model);
std::string generationActionKey(const AIGenerationRequest& request);

}  // namespace tavlen
