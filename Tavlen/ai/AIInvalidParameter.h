#pragma once
// The refusal of a tool parameter outside its range: a message that names the range, what was
// asked and the nearest allowed value, with details the AI can act on.
#include "Tavlen/ai/AIToolResult.h"

#include <optional>
#include <string>

namespace tavlen {

AIToolError invalidParameterError(const std::string& parameter, std::optional<double> minimum,
                                  std::optional<double> maximum, double requested);

}  // namespace tavlen
