/*
 * Builds one refusal in two forms, a sentence to read and a JSON object with the same facts, and
 * returns it for the caller to throw. A missing bound means that side is open: "unbounded" in the
 * text and null in the details. The suggested value is the request moved into the range.
 */
#include "Tavlen/ai/AIInvalidParameter.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

std::string numberText(double v) { return std::isfinite(v) ? JSONValue(v).encodedString() : "not a number"; }

std::string boundText(const std::optional<double>& v) { return v ? numberText(*v) : "unbounded"; }

}  // namespace

AIToolError invalidParameterError(const std::string& parameter, std::optional<double> minimum,
                                  std::optional<double> maximum, double requested) {
    std::string message = parameter + " must be " + boundText(minimum) + " to " + boundText(maximum) + "; requested " +
                          numberText(requested) + ". ";
    JSONValue::Object details{{"status", "invalid_parameter"},
                              {"parameter", parameter},
                              {"retryable", false}};
    // JSON has no form for NaN or infinity, so such a request is reported as null.
    details["requested"] = std::isfinite(requested) ? JSONValue(requested) : JSONValue(nullptr);
    JSONValue::Object allowed;
    allowed["minimum"] = minimum ? JSONValue(*minimum) : JSONValue(nullptr);
    allowed["maximum"] = maximum ? JSONValue(*maximum) : JSONValue(nullptr);
    details["allowed"] = JSONValue(std::move(allowed));
    // An inverted range holds no value at all, so clamping would suggest one that is refused
    // again.
    if (minimum && maximum && *maximum < *minimum) {
        message += "No valid source window remains; use a longer source or an earlier source_in.";
        details["suggested"] = nullptr;
    } else {
        // A value that is not a number is nearest to the lower bound, or else the upper one.
        double nearest = std::isfinite(requested) ? requested : (minimum ? *minimum : maximum.value_or(0));
        // With a range of 0.1 to 4, a request of 9 stays 9 here and becomes 4 on the next step.
        if (minimum) nearest = std::max(nearest, *minimum);
        if (maximum) nearest = std::min(nearest, *maximum);
        message += "Use " + numberText(nearest) + ".";
        details["suggested"] = nearest;
    }
    message += " Nothing was applied.";
    // Searching backwards from position 0 makes this a prefix test.
    if (parameter.rfind("crop.", 0) == 0)
        details["suggestion"] = "Use region to select a rectangle beyond manual crop edge limits.";
    return AIToolError(message, JSONValue(std::move(details)));
}

}  // namespace tavlen
