#pragma once
// The one builder of the service's "upscale" request: the tier rows have it priced as it is, the
// pipeline completes it with the uploaded file and the quoted credits and submits it.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/upscale/UpscaleTarget.h"
#include "mcp-kit/JSONValue.h"

#include <string>

namespace tavlen {

// Kind "upscale", the tier id as model, params {"target": the catalogue key, "source": `source`},
// empty inputs and references, no most credits, and a fresh lower-case UUID as the
// idempotency key at each call.
PellamJobRequest upscaleJobRequest(const std::string& model, UpscaleTarget target, const mcpkit::JSONValue& source);

// {"width", "height"} rounded to whole pixels, {"seconds", "fps"} to two decimals, halves away
// from zero. A value that does not stay finite when scaled is given back as it is.
mcpkit::JSONValue upscaleSourceFacts(double width, double height, double seconds, double fps);

}  // namespace tavlen
