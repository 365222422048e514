#pragma once
// The refusal of a tool parameter outside its range: a message that names the range, what was
// asked and the nearest allowed value, with details the AI can act on. Also the ranges themselves,
// published to the AI in advance as the edit limits.
#include "Tavlen/ai/router/AIToolResult.h"

#include <optional>
#include <string>

namespace tavlen {

// A bound is given only where the parameter has one; both given with maximum < minimum means no
// value is allowed at all (a source window that has run out).
AIToolError invalidParameterError(const std::string& parameter, std::optional<double> minimum,
                                  std::optional<double> maximum, double requested);

// {"minimum", "maximum", "policy"}: "reject" refuses a value outside, "clamp" brings it inside.
mcpkit::JSONValue limitPolicyJSON(const std::string& policy, double minimum, double maximum);

// The ranges of every clip edit parameter, as get_timeline publishes them under "edit_limits".
mcpkit::JSONValue editLimitsJSON();

// A number as JSON, or its text ("inf", "-inf", "nan") when it is not finite.
mcpkit::JSONValue numberOrText(double value);
// The shortest text that reads back as the number, with a fraction kept ("8.0"), or inf/nan.
std::string messageNumber(double value);

}  // namespace tavlen
