/*
 * Packs a job request and what it was built from into one JSON object, so that two calls can be
 * compared as plain values.
 */
#include "Tavlen/ai/cloud/film/PellamOfficialRequestIdentity.h"

#include "Tavlen/cloud/jobs/PellamJobRequest.h"

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

JSONValue requestIdentity(const PellamJobRequest& request, const JSONValue& sources, const JSONValue& authority,
                          const std::filesystem::path& folder, const std::string& stem,
                          const std::string& argumentsDigest) {
    // The folder goes in as its path text, unnormalized here, so two spellings of one folder give
    // different identities.
    return JSONValue::object({{"request", request.jsonValue()},
                              {"sources", sources},
                              {"authority", authority},
                              {"folder", folder.string()},
                              {"stem", stem},
                              {"arguments", argumentsDigest}});
}

}  // namespace tavlen::PellamOfficialGenerateTool
