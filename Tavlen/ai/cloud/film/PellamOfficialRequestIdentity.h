#pragma once
// The request identity of an official shot: the job request as quoted, bound to its reference
// sources, the production evidence, the output place and the arguments. The quote stores it and
// the submission must match it, so it leaves out what differs between those two calls (the
// request's own idempotency key, the recipe pin, the seam review and the credit ceiling).
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <string>

namespace tavlen {

struct PellamJobRequest;

namespace PellamOfficialGenerateTool {

// {"request", "sources", "authority", "folder", "stem", "arguments"}: the request's quote body
// (with its inputs and references), the plan's reference sources, the first evaluation's
// evidence, the output folder's path, the file-name stem and the arguments digest.
mcpkit::JSONValue requestIdentity(const PellamJobRequest& request, const mcpkit::JSONValue& sources,
                                  const mcpkit::JSONValue& authority, const std::filesystem::path& folder,
                                  const std::string& stem, const std::string& argumentsDigest);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
