#pragma once
// What the model check reads of a generation request: the asked values and the planned
// reference inputs, and the generation tool's own checks handed in as callables.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamModel;

// The values a generation request asks for, as far as the catalogue's check reads them.
struct PellamGenerationAsk {
    std::optional<double> duration;  // seconds
    std::optional<std::string> resolution;
    bool operator==(const PellamGenerationAsk&) const = default;
};

// The generation tool's checks; each gives the text of the first problem, or nothing. An
// empty callable accepts.
struct PellamModelChecks {
    // Whether the model takes the planned reference inputs and their mode.
    std::function<std::optional<std::string>(const PellamModel&, const PellamReferencePlan&)> references;
    // The request's own parameters (prompt and title length, seed, aspect ratio, ...).
    std::function<std::optional<std::string>(const PellamModel&, const PellamGenerationAsk&, std::string_view prompt)>
        parameters;
};

}  // namespace tavlen
