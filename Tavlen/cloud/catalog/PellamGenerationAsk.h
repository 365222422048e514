#pragma once
// What the model check reads of a generation request: the asked values and the planned
// reference inputs, and the generation tool's own checks handed in as callables.
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamModel;

// What a generation request asks for beyond kind and prompt; the catalogue's own check reads
// its duration and resolution.
using PellamGenerationAsk = PellamGeneration::Ask;

// The generation tool's checks; each gives the text of the first problem, or nothing. An
// empty callable accepts. PellamGeneration::parameterCheck makes `parameters`.
struct PellamModelChecks {
    // Whether the model takes the planned reference inputs and their mode.
    std::function<std::optional<std::string>(const PellamModel&, const PellamReferencePlan&)> references;
    // The request's own parameters (prompt and title length, seed, aspect ratio, ...).
    std::function<std::optional<std::string>(const PellamModel&, const PellamGenerationAsk&, std::string_view prompt)>
        parameters;
};

}  // namespace tavlen
