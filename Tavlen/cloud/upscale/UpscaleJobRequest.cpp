/*
 * Builds the service's upscale request out of a tier, a target and a block of source facts, and
 * makes that block from raw measurements, rounded so that tiny measuring differences do not change
 * the request's JSON.
 */
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"

#include "platform/system/Uuid.h"

#include <cctype>
#include <cmath>

namespace tavlen {

namespace {

// std::round takes halves away from zero: 1079.5 → 1080, 1234.5 → 1235.
double roundedTo(double value, double scale) {
    // With scale 100, 29.97003 becomes 2997.003, rounds to 2997 and comes back as 29.97.
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    return std::round(scaled) / scale;
}

std::string lowerCaseUuid() {
    std::string text = platform::Uuid::random().toString();
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast
    // first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

PellamJobRequest upscaleJobRequest(const std::string& model, UpscaleTarget target, const mcpkit::JSONValue& source) {
    PellamJobRequest request;
    request.kind = "upscale";
    request.model = model;
    request.params = {{"target", mcpkit::JSONValue(catalogKey(target))}, {"source", source}};
    // Equal arguments still give a different key at each call, so resending the same job means
    // reusing the built request.
    request.idempotencyKey = lowerCaseUuid();
    return request;
}

mcpkit::JSONValue upscaleSourceFacts(double width, double height, double seconds, double fps) {
    return mcpkit::JSONValue::object({{"width", roundedTo(width, 1)},
                                      {"height", roundedTo(height, 1)},
                                      {"seconds", roundedTo(seconds, 100)},
                                      {"fps", roundedTo(fps, 100)}});
}

}  // namespace tavlen
