/*
 * Words the refusal of a number outside its range and publishes the edit ranges as JSON. Each
 * number passes through messageNumber for text or numberOrText for JSON, so a refusal can also
 * quote infinities and NaN. editLimitsJSON only describes the ranges and checks nothing;
 * AIEditReport::make copies entries from it by parameter name.
 */
#include "Tavlen/ai/router/AIInvalidParameter.h"

#include "Tavlen/ai/router/AIToolUtilities.h"
#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

std::string messageNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return decimalWithFraction(value);
}

// JSON has no literal for infinity or NaN, so those travel as strings; a reader of these fields
// must accept both kinds.
JSONValue numberOrText(double value) { return std::isfinite(value) ? JSONValue(value) : JSONValue(messageNumber(value)); }

// For speed with 0.1 to 8 and 10 requested, the message reads "speed must be 0.1 to 8.0; requested
// 10.0. Use 8.0. Nothing was applied." Callers must refuse before changing anything, since the
// last sentence is fixed.
AIToolError invalidParameterError(const std::string& parameter, std::optional<double> minimum,
                                  std::optional<double> maximum, double requested) {
    JSONValue::Object allowed;
    if (minimum) allowed["minimum"] = numberOrText(*minimum);
    if (maximum) allowed["maximum"] = numberOrText(*maximum);
    const std::string range = (minimum ? messageNumber(*minimum) : "unbounded") + " to " +
                              (maximum ? messageNumber(*maximum) : "unbounded");

    JSONValue::Object details{{"status", "invalid_parameter"},
                              {"parameter", parameter},
                              {"requested", numberOrText(requested)},
                              {"allowed", JSONValue(std::move(allowed))},
                              {"retryable", false}};
    std::string tail;
    // With a minimum of 0.1 and a maximum of 0.05 no number would be accepted, so the details
    // carry advice in words and no "suggested" value.
    if (minimum && maximum && *maximum < *minimum) {
        tail = "No valid source window remains; use a longer source or an earlier source_in.";
        details["suggestion"] = tail;
    } else {
        // The lower bound first, then the upper: a NaN start ends on the minimum (or 0).
        double suggested = std::isfinite(requested) ? requested : minimum.value_or(0);
        if (minimum && suggested < *minimum) suggested = *minimum;
        // An infinite request has already been replaced by the minimum, so asking for inf within
        // 0.1 to 8 suggests 0.1, not 8.
        if (maximum && !(suggested < *maximum)) suggested = *maximum;
        details["suggested"] = numberOrText(suggested);
        tail = "Use " + messageNumber(suggested) + ".";
        // Searching backwards from position 0 tests the prefix only. The hint goes into the
        // details beside the suggested number, not into the message.
        if (parameter.rfind("crop.", 0) == 0)
            details["suggestion"] = "Use region to select a rectangle beyond manual crop edge limits.";
    }
    const std::string message = parameter + " must be " + range + "; requested " + messageNumber(requested) + ". " +
                                tail + " Nothing was applied.";
    return AIToolError(message, JSONValue(std::move(details)));
}

JSONValue limitPolicyJSON(const std::string& policy, double minimum, double maximum) {
    return JSONValue::object({{"minimum", numberOrText(minimum)}, {"maximum", numberOrText(maximum)}, {"policy", policy}});
}

// The keys double as parameter names: renaming one drops its limit from edit reports. The volume
// maximum follows EditClip but never falls below -60, and the fade maximum is text because it
// depends on the clip.
JSONValue editLimitsJSON() {
    return JSONValue::object({
        {"speed", limitPolicyJSON("reject", 0.1, 8)},
        {"image_source_duration", limitPolicyJSON("reject", 0.1, 60)},
        {"source_window_minimum", 0.1},
        {"source_boundary_tolerance", 0.05},
        {"volume_db", limitPolicyJSON("clamp", -60, std::max(-60.0, EditClip::maximumVolumeDecibels))},
        {"crop", limitPolicyJSON("reject", 0, 0.45)},
        {"x", limitPolicyJSON("reject", -2, 3)},
        {"y", limitPolicyJSON("reject", -2, 3)},
        {"scale", limitPolicyJSON("reject", 0.05, 6)},
        {"keyframe_scale", limitPolicyJSON("clamp", 0.02, 8)},
        {"rotation", limitPolicyJSON("clamp", -360, 360)},
        {"opacity", limitPolicyJSON("clamp", 0, 1)},
        {"fade_duration", JSONValue::object({{"minimum", 0.0},
                                             {"maximum", "clip timeline duration"},
                                             {"policy", "clamp proportionally; transitions take precedence"}})},
    });
}

}  // namespace tavlen
